// Automation of the Audio Unit from another thread while a third renders:
// clean under ThreadSanitizer (linux-tsan), and each value in force from the
// next render call on.
#include "au_host.h"
#include "automation.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace reliability {
namespace {

class AuThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_NE(autest::FindBundle(&error), nullptr) << error;
    }
};

TEST_F(AuThreads, ValuesSetFromAnotherThreadEveryCallTakeEffectAtTheNextCall)
{
    auto run = [&](bool twoThreads) {
        autest::Unit unit;
        std::srand(31);
        EXPECT_EQ(unit.Configure(48000.0, 2, kLockstepBlock), noErr);
        return lockstepOutput(
            twoThreads, [&](int p, float value) { unit.SetParameter(p, value); },
            [&](const float* left, const float* right, float* outLeft, float* outRight) {
                EXPECT_EQ(unit.RenderChannels({left, right}, {outLeft, outRight}, kLockstepBlock), noErr);
            });
    };
    const std::vector<float> oneThread = run(false);
    const std::vector<float> twoThreads = run(true);
    EXPECT_TRUE(sameSamples(oneThread, twoThreads));
}

// Automation, a host's panel and the audio at once (runFreely); the values
// written last are the ones kept.
TEST_F(AuThreads, AutomationPanelAndRenderRunTogetherCleanly)
{
    autest::Unit unit;
    ASSERT_EQ(unit.Configure(96000.0, 2, 512), noErr);
    const FreeRun run = runFreely(
        [&](int p, float value) { unit.SetParameter(p, value); },
        [&](int p) {
            AudioUnitParameterInfo info{};
            UInt32 size = sizeof info;
            AudioUnitGetProperty(unit.get(), kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, p, &info, &size);
            return unit.Parameter(p);
        },
        [&](const float* left, const float* right, float* outLeft, float* outRight, std::int32_t frames) {
            return unit.RenderChannels({left, right}, {outLeft, outRight}, static_cast<UInt32>(frames)) == noErr;
        });
    EXPECT_TRUE(run.clean);
    EXPECT_TRUE(run.finished) << "the panel made " << run.panelReads << " passes, the automation " << run.lastStep + 1 << " steps";
    EXPECT_GT(run.panelReads, 0);
    EXPECT_TRUE(run.keptTheLastStep([&](int p) { return unit.Parameter(p); }));
}

} // namespace
} // namespace reliability

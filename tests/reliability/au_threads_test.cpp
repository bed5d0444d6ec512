// Automation of the Audio Unit from another thread while a third renders:
// clean under ThreadSanitizer (linux-tsan), and each value in force from the
// next render call on.
#include "au_host.h"
#include "automation.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace reliability {
namespace {

constexpr UInt32 kStep = 32;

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
    constexpr int kSteps = 600;
    auto run = [&](bool twoThreads) {
        autest::Unit unit;
        std::srand(31);
        EXPECT_EQ(unit.Configure(48000.0, 2, kStep), noErr);
        SignalSource noise(Signal::noise, 99);
        std::vector<float> left(kStep), right(kStep), outLeft(kStep), outRight(kStep), output;
        runInLockstep(
            kSteps, twoThreads, [&](int step) { unit.SetParameter(step % 4, automationValue(step, step % 4)); },
            [&](int) {
                noise.fill(left.data(), kStep);
                noise.fill(right.data(), kStep);
                EXPECT_EQ(unit.RenderChannels({left.data(), right.data()}, {outLeft.data(), outRight.data()}, kStep), noErr);
                output.insert(output.end(), outLeft.begin(), outLeft.end());
                output.insert(output.end(), outRight.begin(), outRight.end());
            });
        return output;
    };
    const std::vector<float> oneThread = run(false);
    const std::vector<float> twoThreads = run(true);
    ASSERT_EQ(oneThread.size(), twoThreads.size());
    EXPECT_EQ(0, std::memcmp(oneThread.data(), twoThreads.data(), oneThread.size() * sizeof(float)));
}

// Nothing synchronises the three threads but the unit's own storage: the
// automation thread writes every 32 frames of the audio thread's progress,
// a third reads the values and their descriptions as a host's panel does.
TEST_F(AuThreads, AutomationPanelAndRenderRunTogetherCleanly)
{
    autest::Unit unit;
    ASSERT_EQ(unit.Configure(96000.0, 2, 512), noErr);
    std::atomic<long long> framesDone{0};
    std::atomic<bool> finished{false};
    std::atomic<int> lastStep{-1};
    std::thread automation([&] {
        long long nextAt = 0;
        int step = 0;
        while (!finished.load(std::memory_order_relaxed)) {
            if (framesDone.load(std::memory_order_relaxed) < nextAt) {
                std::this_thread::yield();
                continue;
            }
            for (int p = 0; p < 4; ++p)
                unit.SetParameter(p, automationValue(step, p));
            lastStep.store(step, std::memory_order_relaxed);
            ++step;
            nextAt += kStep;
        }
    });
    std::atomic<long long> reads{0};
    std::thread panel([&] {
        while (!finished.load(std::memory_order_relaxed)) {
            for (AudioUnitParameterID p = 0; p < 4; ++p) {
                const float value = unit.Parameter(p);
                if (!(value >= 0.0f && value <= 1.0f))
                    std::abort();
                AudioUnitParameterInfo info{};
                UInt32 size = sizeof info;
                AudioUnitGetProperty(unit.get(), kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, p, &info,
                                     &size);
            }
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });

    SignalSource noise(Signal::noise, 4);
    std::vector<float> left(512), right(512), outLeft(512), outRight(512);
    bool clean = true;
    const UInt32 sizes[] = {512, 32, 1, 100, 333, 64};
    for (int b = 0; b < 1200; ++b) {
        const UInt32 frames = sizes[b % 6];
        noise.fill(left.data(), frames);
        noise.fill(right.data(), frames);
        clean = clean && unit.RenderChannels({left.data(), right.data()}, {outLeft.data(), outRight.data()}, frames) == noErr;
        for (UInt32 i = 0; i < frames; ++i)
            clean = clean && isCleanSample(outLeft[i]) && isCleanSample(outRight[i]);
        framesDone.fetch_add(frames, std::memory_order_relaxed);
    }
    finished.store(true);
    automation.join();
    panel.join();

    EXPECT_TRUE(clean);
    EXPECT_GT(reads.load(), 0);
    const int step = lastStep.load();
    ASSERT_GE(step, 0);
    for (AudioUnitParameterID p = 0; p < 4; ++p)
        EXPECT_EQ(unit.Parameter(p), automationValue(step, p));
}

} // namespace
} // namespace reliability

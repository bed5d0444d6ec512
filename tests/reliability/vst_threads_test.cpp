// Automation as hosts do it: parameter values written on one thread while
// another runs the audio. Under ThreadSanitizer (linux-tsan) any unguarded
// access between them fails the run; everywhere the values must take effect
// exactly at the next block, as a step.
#include "automation.h"
#include "signals.h"
#include "vst_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace reliability {
namespace {

using namespace vsttest;

class VstThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vstLibrary().loaded()) << vstLibrary().error(); }
};

// The automation thread sets a new value after every 32-frame block, handing
// over to the audio thread through one atomic step counter; the result must
// equal one thread doing the same in the same order.
TEST_F(VstThreads, ValuesSetFromAnotherThreadEveryBlockTakeEffectAtTheNextBlock)
{
    auto run = [&](bool twoThreads) {
        std::srand(31);
        VstInstance instance(vstLibrary());
        instance.configure(48000.0f, kLockstepBlock);
        return lockstepOutput(
            twoThreads, [&](int p, float value) { instance.setParameter(p, value); },
            [&](float* left, float* right, float* outLeft, float* outRight) {
                instance.process(left, right, outLeft, outRight, kLockstepBlock);
            });
    };
    const std::vector<float> oneThread = run(false);
    const std::vector<float> twoThreads = run(true);
    EXPECT_TRUE(sameSamples(oneThread, twoThreads));
}

// A value written while a long block is running changes either all of that
// block or none of it, and every block after it: the block reads its values
// once, at its start. Two references seeded alike take the value before and
// after the block.
TEST_F(VstThreads, AValueWrittenDuringABlockChangesWholeBlocksOnly)
{
    constexpr vst::VstInt32 kLong = 8192;
    int sawOld = 0, sawNew = 0;
    for (int trial = 0; trial < 6; ++trial) {
        const unsigned seed = 500 + trial;
        std::srand(seed);
        VstInstance subject(vstLibrary());
        std::srand(seed);
        VstInstance before(vstLibrary()); // takes the value before the long block
        std::srand(seed);
        VstInstance after(vstLibrary()); // takes it after
        SignalSource noise(Signal::noise, seed);
        std::vector<float> left(kLong), right(kLong);
        noise.fill(left.data(), kLong);
        noise.fill(right.data(), kLong);
        std::vector<float> out[3][2];
        for (auto& pair : out)
            for (auto& channel : pair)
                channel.resize(2 * kLong);
        auto block = [&](VstInstance& instance, std::vector<float>(&o)[2], int index) {
            instance.process(left.data(), right.data(), o[0].data() + index * kLong, o[1].data() + index * kLong,
                             kLong);
        };

        const float changed = 0.05f;
        std::atomic<bool> started{false};
        std::thread automation([&] {
            while (!started.load())
                std::this_thread::yield();
            subject.setParameter(0, changed);
        });
        started.store(true);
        block(subject, out[0], 0);
        automation.join();
        block(subject, out[0], 1);

        before.setParameter(0, changed);
        block(before, out[1], 0);
        block(before, out[1], 1);
        block(after, out[2], 0);
        after.setParameter(0, changed);
        block(after, out[2], 1);

        auto same = [&](int reference) { return out[0][0] == out[reference][0] && out[0][1] == out[reference][1]; };
        ASSERT_TRUE(same(1) || same(2)) << "trial " << trial << ": a block mixed the old and the new value";
        (same(1) ? sawNew : sawOld) += 1;
    }
    RecordProperty("blocksThatKeptTheOldValue", sawOld);
    RecordProperty("blocksThatTookTheNewValue", sawNew);
}

// Automation, a host's panel and the audio at once (runFreely); the values
// written last are the ones kept.
TEST_F(VstThreads, AutomationDisplayAndAudioRunTogetherCleanly)
{
    VstInstance instance(vstLibrary());
    instance.configure(96000.0f, 512);
    const FreeRun run =
        runFreely([&](int p, float value) { instance.setParameter(p, value); },
                  [&](int p) {
                      char text[vst::kVstMaxParamStrLen + 1];
                      const float value = instance.getParameter(p);
                      instance.dispatch(vst::effGetParamDisplay, p, 0, text);
                      return value;
                  },
                  [&](float* left, float* right, float* outLeft, float* outRight, vst::VstInt32 frames) {
                      instance.process(left, right, outLeft, outRight, frames);
                      return true;
                  });
    EXPECT_TRUE(run.clean);
    EXPECT_TRUE(run.finished) << "the panel made " << run.panelReads << " passes, the automation " << run.lastStep + 1 << " steps";
    EXPECT_GT(run.panelReads, 0);
    EXPECT_TRUE(run.keptTheLastStep([&](int p) { return instance.getParameter(p); }));
}

} // namespace
} // namespace reliability

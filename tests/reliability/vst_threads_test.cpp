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

constexpr vst::VstInt32 kAutomationStep = 32;

class VstThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vstLibrary().loaded()) << vstLibrary().error(); }
};

// The automation thread sets a new value after every 32-frame block, handing
// over to the audio thread through one atomic step counter; the result must
// equal one thread doing the same in the same order.
TEST_F(VstThreads, ValuesSetFromAnotherThreadEveryBlockTakeEffectAtTheNextBlock)
{
    constexpr int kSteps = 600;
    auto run = [&](bool twoThreads) {
        std::srand(31);
        VstInstance instance(vstLibrary());
        instance.configure(48000.0f, kAutomationStep);
        SignalSource noise(Signal::noise, 99);
        std::vector<float> left(kAutomationStep), right(kAutomationStep);
        std::vector<float> outLeft(kAutomationStep), outRight(kAutomationStep);
        std::vector<float> output;
        runInLockstep(
            kSteps, twoThreads,
            [&](int step) { instance.setParameter(step % 4, automationValue(step, step % 4)); },
            [&](int) {
                noise.fill(left.data(), kAutomationStep);
                noise.fill(right.data(), kAutomationStep);
                instance.process(left.data(), right.data(), outLeft.data(), outRight.data(), kAutomationStep);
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
            instance.process(left.data(), right.data(), o[0].data() + index * kLong, o[1].data() + index * kLong, kLong);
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

        auto same = [&](int reference) {
            return out[0][0] == out[reference][0] && out[0][1] == out[reference][1];
        };
        ASSERT_TRUE(same(1) || same(2)) << "trial " << trial << ": a block mixed the old and the new value";
        (same(1) ? sawNew : sawOld) += 1;
    }
    RecordProperty("blocksThatKeptTheOldValue", sawOld);
    RecordProperty("blocksThatTookTheNewValue", sawNew);
}

// Free-running: the audio thread publishes how far it has got, the
// automation thread writes all four values every 32 frames of that progress
// and a third thread reads them and their display texts the way a host's
// interface does. Nothing synchronises them but the plug-in's own storage.
TEST_F(VstThreads, AutomationDisplayAndAudioRunTogetherCleanly)
{
    VstInstance instance(vstLibrary());
    instance.configure(96000.0f, 512);
    std::atomic<long long> framesDone{0};
    std::atomic<bool> finished{false};
    std::atomic<int> lastStep{-1};
    constexpr vst::VstInt32 kBlocksToRun = 1200;

    std::thread automation([&] {
        long long nextAt = 0;
        int step = 0;
        while (!finished.load(std::memory_order_relaxed)) {
            if (framesDone.load(std::memory_order_relaxed) < nextAt) {
                std::this_thread::yield();
                continue;
            }
            for (int p = 0; p < 4; ++p)
                instance.setParameter(p, automationValue(step, p));
            lastStep.store(step, std::memory_order_relaxed);
            ++step;
            nextAt += kAutomationStep;
        }
    });
    std::atomic<long long> reads{0};
    std::thread display([&] {
        char text[vst::kVstMaxParamStrLen + 1];
        while (!finished.load(std::memory_order_relaxed)) {
            for (int p = 0; p < 4; ++p) {
                const float value = instance.getParameter(p);
                if (!(value >= 0.0f && value <= 1.0f))
                    std::abort();
                instance.dispatch(vst::effGetParamDisplay, p, 0, text);
            }
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });

    SignalSource noise(Signal::noise, 4);
    std::vector<float> left(512), right(512), outLeft(512), outRight(512);
    bool clean = true;
    const vst::VstInt32 sizes[] = {512, 32, 1, 100, 333, 64};
    for (int b = 0; b < kBlocksToRun; ++b) {
        const vst::VstInt32 frames = sizes[b % 6];
        noise.fill(left.data(), frames);
        noise.fill(right.data(), frames);
        instance.process(left.data(), right.data(), outLeft.data(), outRight.data(), frames);
        for (vst::VstInt32 i = 0; i < frames; ++i)
            clean = clean && isCleanSample(outLeft[i]) && isCleanSample(outRight[i]);
        framesDone.fetch_add(frames, std::memory_order_relaxed);
    }
    finished.store(true);
    automation.join();
    display.join();

    EXPECT_TRUE(clean);
    EXPECT_GT(reads.load(), 0);
    const int step = lastStep.load();
    ASSERT_GE(step, 0);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(instance.getParameter(p), automationValue(step, p));
}

} // namespace
} // namespace reliability

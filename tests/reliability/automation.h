// Automation as the threads tests of both front ends drive it.
#pragma once

#include "signals.h"
#include "start_line.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace reliability {

// A parameter's value at one automation step: 17 levels from 0 to 1, every
// parameter on its own sequence.
inline float automationValue(int step, int parameter)
{
    return static_cast<float>((step * 7 + parameter * 3) % 17) / 16.0f;
}

// Runs automate(step), then render(step), for every step. With two threads,
// automate runs on a second one and hands over to the caller's thread through
// one atomic step counter, so the events keep the one-thread order and the
// outputs must be the same; only the threads differ.
template <class Automate, class Render>
void runInLockstep(int steps, bool twoThreads, Automate automate, Render render)
{
    std::atomic<int> published{-1};
    std::thread automation;
    if (twoThreads)
        automation = std::thread([&] {
            for (int step = 0; step < steps; ++step) {
                automate(step);
                published.store(step, std::memory_order_release);
                while (published.load(std::memory_order_acquire) != -2 - step)
                    std::this_thread::yield();
            }
        });
    for (int step = 0; step < steps; ++step) {
        if (twoThreads) {
            while (published.load(std::memory_order_acquire) != step)
                std::this_thread::yield();
        } else {
            automate(step);
        }
        render(step);
        if (twoThreads)
            published.store(-2 - step, std::memory_order_release);
    }
    if (automation.joinable())
        automation.join();
}

// The lockstep session both front ends are checked with: 600 blocks of 32
// frames of noise, one value changed before each block (set(parameter,
// value)), process(left, right, outLeft, outRight) rendering a block. The
// output, left block then right block, must not depend on twoThreads.
constexpr std::int32_t kLockstepBlock = 32;

template <class Set, class Process>
std::vector<float> lockstepOutput(bool twoThreads, Set set, Process process)
{
    SignalSource noise(Signal::noise, 99);
    std::vector<float> left(kLockstepBlock), right(kLockstepBlock), outLeft(kLockstepBlock), outRight(kLockstepBlock);
    std::vector<float> output;
    runInLockstep(
        600, twoThreads, [&](int step) { set(step % 4, automationValue(step, step % 4)); },
        [&](int) {
            noise.fill(left.data(), kLockstepBlock);
            noise.fill(right.data(), kLockstepBlock);
            process(left.data(), right.data(), outLeft.data(), outRight.data());
            output.insert(output.end(), outLeft.begin(), outLeft.end());
            output.insert(output.end(), outRight.begin(), outRight.end());
        });
    return output;
}

// What a free run saw: whether every block was clean and the run finished
// its work, how many passes the panel made, and the last automation step
// written (-1 for none).
struct FreeRun {
    bool clean = true;
    bool finished = false;
    long long panelReads = 0;
    int lastStep = -1;

    // Whether read(parameter) gives the values of the last step written.
    template <class Read>
    bool keptTheLastStep(Read read) const
    {
        for (int p = 0; p < 4; ++p)
            if (lastStep < 0 || read(p) != automationValue(lastStep, p))
                return false;
        return true;
    }
};

// Three threads and nothing to synchronise them but the plug-in's own
// storage: the caller's renders stereo noise in blocks of varying sizes
// (process(left, right, outLeft, outRight, frames) answers whether the call
// succeeded) and publishes its progress, a second writes all four values
// through set(parameter, value) every 32 frames of that progress, and a third
// reads them back through read(parameter), with whatever text a host's panel
// shows, as fast as it can. They start together, and the audio goes on past
// its 1200 blocks until the other two have each done a share of their work
// while it ran: on two cores the panel may not be scheduled for the whole of
// those blocks.
template <class Set, class Read, class Process>
FreeRun runFreely(Set set, Read read, Process process)
{
    constexpr std::int32_t kAutomationStep = 32;
    constexpr std::int32_t kSizes[] = {512, 32, 1, 100, 333, 64};
    constexpr int kBlocks = 1200;
    constexpr long long kPasses = 64; // of the panel, and automation steps
    ostrelline::testing::StartLine startLine(3);
    std::atomic<long long> framesDone{0};
    std::atomic<bool> finished{false};
    std::atomic<int> lastStep{-1};
    std::atomic<long long> reads{0};
    std::thread automation([&] {
        startLine.arriveAndWait();
        long long nextAt = 0;
        int step = 0;
        while (!finished.load(std::memory_order_relaxed)) {
            if (framesDone.load(std::memory_order_relaxed) < nextAt) {
                std::this_thread::yield();
                continue;
            }
            for (int p = 0; p < 4; ++p)
                set(p, automationValue(step, p));
            lastStep.store(step, std::memory_order_relaxed);
            ++step;
            nextAt += kAutomationStep;
        }
    });
    std::thread panel([&] {
        startLine.arriveAndWait();
        while (!finished.load(std::memory_order_relaxed)) {
            for (int p = 0; p < 4; ++p) {
                const float value = read(p);
                if (!(value >= 0.0f && value <= 1.0f))
                    std::abort();
            }
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    FreeRun run;
    SignalSource noise(Signal::noise, 4);
    std::vector<float> left(512), right(512), outLeft(512), outRight(512);
    startLine.arriveAndWait();
    int block = 0;
    auto othersDone = [&] {
        return block >= kBlocks && reads.load(std::memory_order_relaxed) >= kPasses
               && lastStep.load(std::memory_order_relaxed) + 1 >= kPasses;
    };
    const auto giveUp = std::chrono::steady_clock::now() + ostrelline::testing::kHangLimit;
    for (; !othersDone(); ++block) {
        if (block >= kBlocks && std::chrono::steady_clock::now() > giveUp)
            break;
        const std::int32_t frames = kSizes[block % 6];
        noise.fill(left.data(), frames);
        noise.fill(right.data(), frames);
        run.clean = process(left.data(), right.data(), outLeft.data(), outRight.data(), frames) && run.clean;
        for (std::int32_t i = 0; i < frames; ++i)
            run.clean = run.clean && isCleanSample(outLeft[i]) && isCleanSample(outRight[i]);
        framesDone.fetch_add(frames, std::memory_order_relaxed);
    }
    run.finished = othersDone();
    finished.store(true);
    automation.join();
    panel.join();
    run.panelReads = reads.load();
    run.lastStep = lastStep.load();
    return run;
}

} // namespace reliability

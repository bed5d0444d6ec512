// Automation as the threads tests of both front ends drive it.
#pragma once

#include <atomic>
#include <thread>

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

} // namespace reliability

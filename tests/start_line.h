// Threads in a test start together and run until the work the test counts is
// done, never for a time. On a machine with fewer cores than the test has
// threads, one of them may not be scheduled at all for tens of
// milliseconds; a test that asserts on what each thread did must wait for it
// to do it. The time limit here only turns a hang into a failure.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace ostrelline::testing {

// Long enough for a loaded two-core machine running the Windows tests under
// Wine; a test that reaches it has hung.
inline constexpr std::chrono::seconds kHangLimit{120};

// Answers, yielding meanwhile, once done() holds, or false once the hang
// limit has passed without it.
template <class Done>
bool waitUntil(Done done, std::chrono::steady_clock::duration limit = kHangLimit)
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A one-time barrier for a known number of threads: each calls
// arriveAndWait(), and none returns before all have arrived.
class StartLine {
public:
    explicit StartLine(int threads) : expected_(threads) {}

    void arriveAndWait()
    {
        arrived_.fetch_add(1, std::memory_order_acq_rel);
        while (arrived_.load(std::memory_order_acquire) < expected_)
            std::this_thread::yield();
    }

private:
    const int expected_;
    std::atomic<int> arrived_{0};
};

} // namespace ostrelline::testing

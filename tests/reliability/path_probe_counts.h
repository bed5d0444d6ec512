// The counters both sides of the probe keep (path_probe_posix.cpp,
// path_probe_windows.cpp): one armed thread at a time, and the calls made on
// it while armed. Each side says what its armed thread is.
#pragma once

#include "path_probe.h"

#include <atomic>
#include <cstdint>

namespace reliability::probe {

inline std::atomic<bool> armed{false};
inline std::atomic<std::uint64_t> allocationCount{0};
inline std::atomic<std::uint64_t> releaseCount{0};
inline std::atomic<std::uint64_t> lockCount{0};

// Whether the calling thread is the one that armed the probe.
bool onArmedThread();

inline bool counting()
{
    return armed.load(std::memory_order_relaxed) && onArmedThread();
}

inline void countAllocation()
{
    if (counting())
        allocationCount.fetch_add(1, std::memory_order_relaxed);
}

inline void countRelease()
{
    if (counting())
        releaseCount.fetch_add(1, std::memory_order_relaxed);
}

[[maybe_unused]] inline void countLock()
{
    if (counting())
        lockCount.fetch_add(1, std::memory_order_relaxed);
}

// From zero; the caller names its thread, then arms.
inline void clearCounts()
{
    allocationCount.store(0);
    releaseCount.store(0);
    lockCount.store(0);
}

inline PathCounts disarmAndCount()
{
    armed.store(false);
    PathCounts counts;
    counts.allocations = allocationCount.load();
    counts.releases = releaseCount.load();
    counts.locks = lockCount.load();
    return counts;
}

} // namespace reliability::probe

// Counts, for one thread at a time, the heap calls and lock acquisitions made
// between arming and disarming the probe, wherever in the process they come
// from: the test host's own code or a plug-in it loaded at run time.
//
// How each build sees them:
// - Linux, no sanitizer: this program defines malloc and its family, operator
//   new and the pthread lock entry points, and exports them, so a dlopen'ed
//   plug-in binds to them ahead of the C library's.
// - Linux under a sanitizer: the sanitizer owns malloc, so allocations are
//   counted through its allocation hooks; the lock entry points are still
//   ours (AddressSanitizer) or left to the sanitizer's own interceptors
//   (ThreadSanitizer, which then checks the locking itself).
// - Windows: a plug-in DLL links its C++ runtime statically and calls
//   msvcrt.dll and KERNEL32.dll directly, so the probe rewrites the DLL's
//   import table entries for the allocation, heap, critical-section, slim
//   lock and wait functions (watchModule).
#pragma once

#include <cstdint>

namespace reliability {

struct PathCounts {
    std::uint64_t allocations = 0; // malloc, calloc, realloc, aligned forms, operator new, heap allocations
    std::uint64_t releases = 0;    // free, operator delete, heap frees
    std::uint64_t locks = 0;       // mutex, rwlock, spin, semaphore, condition and critical-section waits
};

// Whether lock acquisitions are visible in this build (not under
// ThreadSanitizer, whose interceptors own the pthread entry points).
bool probeSeesLocks();

// Windows: redirect the given module's imports through the probe. Call once
// per loaded module, before arming. Elsewhere it does nothing.
void watchModule(void* moduleHandle);

// Counts the calling thread's calls until disarm. One armed thread at a time.
void armProbe();
PathCounts disarmProbe();

} // namespace reliability

// The pthread_once every Windows plug-in DLL of ours links in place of
// winpthreads' own (--wrap, see plugin_runtime.cpp): winpthreads' needs the
// calling thread's record, which outlives the DLL; this one needs nothing.
#include <windows.h>

#include <cerrno>

namespace {

enum OnceState : long { kNotRun = 0, kDone = 1, kRunning = 2 };

} // namespace

// winpthreads' pthread_once_t is a long, 0 before the first call.
extern "C" int __wrap_pthread_once(long* once, void (*init)(void))
{
    if (once == nullptr || init == nullptr)
        return EINVAL;
    if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == kDone)
        return 0;
    long expected = kNotRun;
    if (__atomic_compare_exchange_n(once, &expected, kRunning, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        // std::call_once runs its callable in here; when that throws, the
        // next call must try again.
        try {
            init();
        } catch (...) {
            __atomic_store_n(once, kNotRun, __ATOMIC_RELEASE);
            throw;
        }
        __atomic_store_n(once, kDone, __ATOMIC_RELEASE);
        return 0;
    }
    // The runtime's initialisers are short and almost never contended. Sleep(1)
    // rather than Sleep(0): a host's audio thread may outrank the thread that
    // runs the initialiser, and Sleep(0) yields only to equal priorities.
    while (__atomic_load_n(once, __ATOMIC_ACQUIRE) != kDone)
        Sleep(1);
    return 0;
}

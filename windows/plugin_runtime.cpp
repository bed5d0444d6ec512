// What every Windows plug-in DLL of ours links (through
// ostrelline_windows_plugin in cmake/OstrellinePlugin.cmake), so that a host
// can load and unload it any number of times and keep nothing of it.
//
// The DLL carries its own copy of libstdc++, libgcc and winpthreads (it links
// -static), and FreeLibrary takes back only what the loader itself mapped.
// Two things of that runtime outlived every unload:
//
// - libstdc++ mallocs an emergency pool for exceptions thrown when memory is
//   exhausted, at load, and never frees it: 72 KB a load on x86-64, 18.5 KB
//   on x86. DllMain hands it back.
//
// - winpthreads keeps a record for each thread it did not start, made the
//   first time that thread needs "self": an event and a duplicate of the
//   thread's handle, and for the first such thread a TLS slot as well. Its
//   pthread_once needs self whenever it runs an initialiser, which happens at
//   load on x86 (the unwinder registering the frame tables) and at the first
//   use of a function-local static (the guard's lock). Only the thread's exit
//   frees the record, and a thread that outlives the DLL never tells it: each
//   load left two handles behind, and the 1087th load found no TLS slot free
//   and aborted the host. The pthread_once below, which the link puts in
//   place of winpthreads' (--wrap), needs no self, so the plug-in's paths
//   make no record at all.
//
// What still makes such a record, and so must stay off a plug-in's paths
// (each left two to four handles a load when tried): a thrown exception and
// thread_local variables (both live in emulated TLS, whose keys need self),
// std::thread, and waiting on a std::condition_variable.
#include <windows.h>

#include <cerrno>

namespace __gnu_cxx {
// libstdc++'s hook for releasing what it keeps for the life of the program.
void __freeres() noexcept;
} // namespace __gnu_cxx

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
        init();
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

// A plug-in defines no DllMain of its own: this is the module's one.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // reserved is null for FreeLibrary. At process exit the memory goes with
    // the process, and the other threads are already stopped mid-flight.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        __gnu_cxx::__freeres();
    return TRUE;
}

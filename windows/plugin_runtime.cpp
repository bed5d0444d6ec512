// What every Windows plug-in DLL of ours links (ostrelline_plugin_module and
// ostrelline_windows_plugin in cmake/OstrellinePlugin.cmake), so that a host
// can load and unload it any number of times and keep nothing of it.
//
// The DLL carries its own copy of libstdc++, libgcc and winpthreads (it links
// -static), and FreeLibrary takes back only what the loader itself mapped.
// Of that runtime, these outlived every unload:
//
// - libstdc++ mallocs an emergency pool for exceptions thrown when memory is
//   exhausted, at load, and never frees it: 72 KB a load on x86-64, 18.5 KB
//   on x86. It is handed back at unload, after the module's destructors.
//
// - winpthreads keeps a record for each thread it did not start, made the
//   first time that thread needs "self": an event and a duplicate of the
//   thread's handle, and for the first such thread a TLS slot as well. Only
//   the thread's exit frees the record, and a thread that outlives the DLL
//   never tells it: each load left two handles behind, and the 1087th load
//   found no TLS slot free and aborted the host. Its pthread_once needs self
//   whenever it runs an initialiser, which happens at load on x86 (the
//   unwinder registering the frame tables) and at the first use of a
//   function-local static; its thread-specific keys need self on every
//   access, and they hold the state of emulated TLS: thread_local variables,
//   std::call_once, and the exception being thrown. Its key table also takes
//   two semaphores that nothing frees.
//
// The link puts thread_once.cpp and thread_keys.cpp in place of winpthreads'
// own (--wrap): a pthread_once and keys on the system's TLS, which need no
// record. The keys' destructors run when a thread ends while the DLL is
// loaded (DllMain), and at unload for what every thread still holds, when the
// slots go back to the system; that and the pool are the last thing the
// module does, after its own destructors (releaseRuntime).
//
// What a plug-in's code must still keep off its paths, each measured:
// - std::thread, and waiting on a std::condition_variable: they still make a
//   winpthreads record (two handles a load);
// - a thread_local object with a destructor: libstdc++ then keeps the DLL
//   loaded until every thread that touched it has ended.
// What stays behind regardless is the 20 to 24 bytes winpthreads allocates for
// each runtime lock on its first use (the unwinder's on x86; the guard of
// function-local statics and emulated TLS if used), at most about 100 bytes a
// load.
#include "thread_keys.h"

#include <windows.h>

#include <cstdlib>

namespace __gnu_cxx {
// libstdc++'s hook for releasing what it keeps for the life of the program.
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace {

// Set by DllMain before the C runtime runs the module's destructors and exit
// handlers: true when FreeLibrary unloads it, false at process exit.
bool unloading = false;

// Registered before any other constructor of the module runs, so it runs
// after every destructor and exit handler, and whatever of those throws or
// uses thread_local state still finds the keys and the pool in place.
void releaseRuntime()
{
    // At process exit the memory goes with the process, and the other
    // threads are already stopped mid-flight.
    if (!unloading)
        return;
    ostrelline::windows::runKeyDestructors();
    ostrelline::windows::releaseKeys();
    __gnu_cxx::__freeres();
}

__attribute__((constructor(101))) void releaseRuntimeLast()
{
    std::atexit(releaseRuntime);
}

} // namespace

// A plug-in defines no DllMain of its own: this is the module's one. It needs
// the thread notifications, so nothing may call DisableThreadLibraryCalls.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_THREAD_DETACH)
        ostrelline::windows::runKeyDestructors();
    // reserved is null for FreeLibrary.
    if (reason == DLL_PROCESS_DETACH)
        unloading = reserved == nullptr;
    return TRUE;
}

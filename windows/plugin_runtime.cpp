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
// The link puts the functions below in place of winpthreads' (--wrap): a
// pthread_once and keys on the system's TLS, which need no record. The keys'
// destructors run when a thread ends while the DLL is loaded (DllMain), and
// at unload for what every thread still holds, when the slots go back to the
// system; that is the last thing the module does, after its destructors.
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
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>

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

namespace {

// The runtime makes a handful of keys (emulated TLS one, libstdc++ a few
// more); they are created and deleted under the lock, read without it.
struct Key {
    bool used = false;
    DWORD slot = TLS_OUT_OF_INDEXES;
    void (*destructor)(void*) = nullptr;
};
constexpr unsigned kKeyCount = 16;
Key keys[kKeyCount];
SRWLOCK keyLock = SRWLOCK_INIT;

bool valid(unsigned key)
{
    return key < kKeyCount && keys[key].used;
}

// Every value a thread has set and not cleared, so that unloading can hand
// those of other threads to their destructors too: a thread that outlives
// the DLL never reaches its DLL_THREAD_DETACH. On the process heap, under
// the lock; a value that finds no room there only stays unfreed, as before.
struct Held {
    DWORD thread;
    unsigned key;
    void* value;
};
Held* held = nullptr;
std::size_t heldCount = 0;
std::size_t heldCapacity = 0;

// Called under the lock; a null value forgets the thread's entry.
void noteHeld(DWORD thread, unsigned key, void* value)
{
    for (std::size_t i = 0; i < heldCount; ++i) {
        if (held[i].thread != thread || held[i].key != key)
            continue;
        if (value != nullptr)
            held[i].value = value;
        else
            held[i] = held[--heldCount];
        return;
    }
    if (value == nullptr)
        return;
    if (heldCount == heldCapacity) {
        const std::size_t capacity = heldCapacity == 0 ? 16 : 2 * heldCapacity;
        void* grown = held == nullptr ? HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(Held))
                                      : HeapReAlloc(GetProcessHeap(), 0, held, capacity * sizeof(Held));
        if (grown == nullptr)
            return;
        held = static_cast<Held*>(grown);
        heldCapacity = capacity;
    }
    held[heldCount++] = Held{thread, key, value};
}

// As POSIX has it at a thread's end: each value that is set is cleared and
// handed to its destructor, again while destructors set new values, at most
// four rounds.
void runKeyDestructors()
{
    // A destructor may make or delete a key, so they run on a copy of the
    // table, outside the lock.
    Key table[kKeyCount];
    AcquireSRWLockShared(&keyLock);
    std::copy(std::begin(keys), std::end(keys), table);
    ReleaseSRWLockShared(&keyLock);
    const DWORD thread = GetCurrentThreadId();
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        bool ran = false;
        for (unsigned i = 0; i < kKeyCount; ++i) {
            const Key& key = table[i];
            if (!key.used)
                continue;
            void* value = TlsGetValue(key.slot);
            if (value == nullptr)
                continue;
            TlsSetValue(key.slot, nullptr);
            AcquireSRWLockExclusive(&keyLock);
            noteHeld(thread, i, nullptr);
            ReleaseSRWLockExclusive(&keyLock);
            if (key.destructor != nullptr) {
                key.destructor(value);
                ran = true;
            }
        }
        if (!ran)
            return;
    }
}

// What other threads still hold goes to the destructors on the unloading
// thread. Emulated TLS, the one key that holds anything in our plug-ins,
// only frees memory there. Then the slots go back to the system; whatever
// reads a key after this finds it empty.
void releaseKeys()
{
    AcquireSRWLockExclusive(&keyLock);
    Held* left = held;
    const std::size_t leftCount = heldCount;
    held = nullptr;
    heldCount = heldCapacity = 0;
    Key table[kKeyCount];
    std::copy(std::begin(keys), std::end(keys), table);
    ReleaseSRWLockExclusive(&keyLock);
    for (std::size_t i = 0; i < leftCount; ++i) {
        const Key& key = table[left[i].key];
        if (key.used && key.destructor != nullptr)
            key.destructor(left[i].value);
    }
    if (left != nullptr)
        HeapFree(GetProcessHeap(), 0, left);

    AcquireSRWLockExclusive(&keyLock);
    for (Key& key : keys) {
        if (key.used)
            TlsFree(key.slot);
        key = Key{};
    }
    if (held != nullptr)
        HeapFree(GetProcessHeap(), 0, held); // set by a destructor just now
    held = nullptr;
    heldCount = heldCapacity = 0;
    ReleaseSRWLockExclusive(&keyLock);
}

} // namespace

// winpthreads' pthread_key_t is an unsigned.
extern "C" int __wrap_pthread_key_create(unsigned* key, void (*destructor)(void*))
{
    if (key == nullptr)
        return EINVAL;
    int result = EAGAIN;
    AcquireSRWLockExclusive(&keyLock);
    for (unsigned i = 0; i < kKeyCount; ++i) {
        if (keys[i].used)
            continue;
        const DWORD slot = TlsAlloc();
        if (slot != TLS_OUT_OF_INDEXES) {
            keys[i] = Key{true, slot, destructor};
            *key = i;
            result = 0;
        }
        break;
    }
    ReleaseSRWLockExclusive(&keyLock);
    return result;
}

extern "C" int __wrap_pthread_key_delete(unsigned key)
{
    int result = EINVAL;
    AcquireSRWLockExclusive(&keyLock);
    if (valid(key)) {
        TlsFree(keys[key].slot);
        keys[key] = Key{};
        for (std::size_t i = heldCount; i-- > 0;) {
            if (held[i].key == key)
                held[i] = held[--heldCount];
        }
        result = 0;
    }
    ReleaseSRWLockExclusive(&keyLock);
    return result;
}

// Reading a key keeps the thread's last error, as winpthreads' does: the
// runtime reads them between a failing call and the look at its error.
extern "C" void* __wrap_pthread_getspecific(unsigned key)
{
    if (!valid(key))
        return nullptr;
    const DWORD error = GetLastError();
    void* value = TlsGetValue(keys[key].slot);
    SetLastError(error);
    return value;
}

extern "C" int __wrap_pthread_setspecific(unsigned key, const void* value)
{
    if (!valid(key))
        return EINVAL;
    if (!TlsSetValue(keys[key].slot, const_cast<void*>(value)))
        return ENOMEM;
    AcquireSRWLockExclusive(&keyLock);
    noteHeld(GetCurrentThreadId(), key, const_cast<void*>(value));
    ReleaseSRWLockExclusive(&keyLock);
    return 0;
}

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
    runKeyDestructors();
    releaseKeys();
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
        runKeyDestructors();
    // reserved is null for FreeLibrary.
    if (reason == DLL_PROCESS_DETACH)
        unloading = reserved == nullptr;
    return TRUE;
}

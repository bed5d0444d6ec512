// The thread-specific keys every Windows plug-in DLL of ours links in place
// of winpthreads' own (--wrap, see plugin_runtime.cpp), on the system's TLS
// slots: winpthreads' need the calling thread's record, which outlives the
// DLL, and its key table takes two semaphores that nothing frees. Emulated
// TLS keeps thread_local variables, std::call_once and the exception being
// thrown in these keys.
#include "thread_keys.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>

namespace ostrelline::windows {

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

} // namespace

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

// winpthreads' pthread_key_t is an unsigned. (C names: the namespace does
// not enter them.)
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

} // namespace ostrelline::windows

// The Windows side of the probe. A plug-in DLL built with -static carries its
// own C++ runtime and reaches the heap and the kernel's locks only through
// its imports from msvcrt.dll and KERNEL32.dll; rewriting those import table
// entries puts a counter in front of every such call without touching the
// plug-in's code.
#include "path_probe_counts.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>

using namespace reliability::probe;

namespace {

std::atomic<DWORD> armedThread{0};

} // namespace

bool reliability::probe::onArmedThread()
{
    return armedThread.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

namespace {

// The C runtime's entries use the C calling convention, KERNEL32's WINAPI.
void*(__cdecl* nextMalloc)(std::size_t);
void*(__cdecl* nextCalloc)(std::size_t, std::size_t);
void*(__cdecl* nextRealloc)(void*, std::size_t);
void(__cdecl* nextFree)(void*);
void*(__cdecl* nextAlignedMalloc)(std::size_t, std::size_t);
void*(__cdecl* nextAlignedRealloc)(void*, std::size_t, std::size_t);
void(__cdecl* nextAlignedFree)(void*);
char*(__cdecl* nextStrdup)(const char*);
void(__cdecl* nextCrtLock)(int); // the C runtime's own numbered locks
LPVOID(WINAPI* nextHeapAlloc)(HANDLE, DWORD, SIZE_T);
LPVOID(WINAPI* nextHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T);
BOOL(WINAPI* nextHeapFree)(HANDLE, DWORD, LPVOID);
HLOCAL(WINAPI* nextLocalAlloc)(UINT, SIZE_T);
HGLOBAL(WINAPI* nextGlobalAlloc)(UINT, SIZE_T);
LPVOID(WINAPI* nextVirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD);
void(WINAPI* nextEnterCriticalSection)(LPCRITICAL_SECTION);
BOOL(WINAPI* nextTryEnterCriticalSection)(LPCRITICAL_SECTION);
void(WINAPI* nextAcquireSRWLockExclusive)(PSRWLOCK);
void(WINAPI* nextAcquireSRWLockShared)(PSRWLOCK);
BOOLEAN(WINAPI* nextTryAcquireSRWLockExclusive)(PSRWLOCK);
BOOLEAN(WINAPI* nextTryAcquireSRWLockShared)(PSRWLOCK);
BOOL(WINAPI* nextSleepConditionVariableCS)(PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD);
BOOL(WINAPI* nextSleepConditionVariableSRW)(PCONDITION_VARIABLE, PSRWLOCK, DWORD, ULONG);
DWORD(WINAPI* nextWaitForSingleObject)(HANDLE, DWORD);
DWORD(WINAPI* nextWaitForSingleObjectEx)(HANDLE, DWORD, BOOL);
DWORD(WINAPI* nextWaitForMultipleObjects)(DWORD, const HANDLE*, BOOL, DWORD);
void(WINAPI* nextSleep)(DWORD);
DWORD(WINAPI* nextSleepEx)(DWORD, BOOL);

void* __cdecl countedMalloc(std::size_t size)
{
    countAllocation();
    return nextMalloc(size);
}
void* __cdecl countedCalloc(std::size_t count, std::size_t size)
{
    countAllocation();
    return nextCalloc(count, size);
}
void* __cdecl countedRealloc(void* block, std::size_t size)
{
    countAllocation();
    return nextRealloc(block, size);
}
void __cdecl countedFree(void* block)
{
    if (block != nullptr)
        countRelease();
    nextFree(block);
}
void* __cdecl countedAlignedMalloc(std::size_t size, std::size_t alignment)
{
    countAllocation();
    return nextAlignedMalloc(size, alignment);
}
void* __cdecl countedAlignedRealloc(void* block, std::size_t size, std::size_t alignment)
{
    countAllocation();
    return nextAlignedRealloc(block, size, alignment);
}
void __cdecl countedAlignedFree(void* block)
{
    if (block != nullptr)
        countRelease();
    nextAlignedFree(block);
}
char* __cdecl countedStrdup(const char* text)
{
    countAllocation();
    return nextStrdup(text);
}
void __cdecl countedCrtLock(int which)
{
    countLock();
    nextCrtLock(which);
}
LPVOID WINAPI countedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    countAllocation();
    return nextHeapAlloc(heap, flags, size);
}
LPVOID WINAPI countedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size)
{
    countAllocation();
    return nextHeapReAlloc(heap, flags, block, size);
}
BOOL WINAPI countedHeapFree(HANDLE heap, DWORD flags, LPVOID block)
{
    countRelease();
    return nextHeapFree(heap, flags, block);
}
HLOCAL WINAPI countedLocalAlloc(UINT flags, SIZE_T size)
{
    countAllocation();
    return nextLocalAlloc(flags, size);
}
HGLOBAL WINAPI countedGlobalAlloc(UINT flags, SIZE_T size)
{
    countAllocation();
    return nextGlobalAlloc(flags, size);
}
LPVOID WINAPI countedVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection)
{
    countAllocation();
    return nextVirtualAlloc(address, size, type, protection);
}
void WINAPI countedEnterCriticalSection(LPCRITICAL_SECTION section)
{
    countLock();
    nextEnterCriticalSection(section);
}
BOOL WINAPI countedTryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    countLock();
    return nextTryEnterCriticalSection(section);
}
void WINAPI countedAcquireSRWLockExclusive(PSRWLOCK lock)
{
    countLock();
    nextAcquireSRWLockExclusive(lock);
}
void WINAPI countedAcquireSRWLockShared(PSRWLOCK lock)
{
    countLock();
    nextAcquireSRWLockShared(lock);
}
BOOLEAN WINAPI countedTryAcquireSRWLockExclusive(PSRWLOCK lock)
{
    countLock();
    return nextTryAcquireSRWLockExclusive(lock);
}
BOOLEAN WINAPI countedTryAcquireSRWLockShared(PSRWLOCK lock)
{
    countLock();
    return nextTryAcquireSRWLockShared(lock);
}
BOOL WINAPI countedSleepConditionVariableCS(PCONDITION_VARIABLE condition, PCRITICAL_SECTION section, DWORD ms)
{
    countLock();
    return nextSleepConditionVariableCS(condition, section, ms);
}
BOOL WINAPI countedSleepConditionVariableSRW(PCONDITION_VARIABLE condition, PSRWLOCK lock, DWORD ms, ULONG flags)
{
    countLock();
    return nextSleepConditionVariableSRW(condition, lock, ms, flags);
}
DWORD WINAPI countedWaitForSingleObject(HANDLE handle, DWORD ms)
{
    countLock();
    return nextWaitForSingleObject(handle, ms);
}
DWORD WINAPI countedWaitForSingleObjectEx(HANDLE handle, DWORD ms, BOOL alertable)
{
    countLock();
    return nextWaitForSingleObjectEx(handle, ms, alertable);
}
DWORD WINAPI countedWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD ms)
{
    countLock();
    return nextWaitForMultipleObjects(count, handles, all, ms);
}
void WINAPI countedSleep(DWORD ms)
{
    countLock();
    nextSleep(ms);
}
DWORD WINAPI countedSleepEx(DWORD ms, BOOL alertable)
{
    countLock();
    return nextSleepEx(ms, alertable);
}

struct Redirect {
    const char* library;
    const char* function;
    void* counted;
    void** next;
};

template <typename Function>
Redirect redirect(const char* library, const char* function, Function counted, Function* next)
{
    return Redirect{library, function, reinterpret_cast<void*>(counted), reinterpret_cast<void**>(next)};
}

const Redirect* redirects(std::size_t& count)
{
    static const Redirect table[] = {
        redirect("msvcrt.dll", "malloc", countedMalloc, &nextMalloc),
        redirect("msvcrt.dll", "calloc", countedCalloc, &nextCalloc),
        redirect("msvcrt.dll", "realloc", countedRealloc, &nextRealloc),
        redirect("msvcrt.dll", "free", countedFree, &nextFree),
        redirect("msvcrt.dll", "_aligned_malloc", countedAlignedMalloc, &nextAlignedMalloc),
        redirect("msvcrt.dll", "_aligned_realloc", countedAlignedRealloc, &nextAlignedRealloc),
        redirect("msvcrt.dll", "_aligned_free", countedAlignedFree, &nextAlignedFree),
        redirect("msvcrt.dll", "_strdup", countedStrdup, &nextStrdup),
        redirect("msvcrt.dll", "_lock", countedCrtLock, &nextCrtLock),
        redirect("kernel32.dll", "HeapAlloc", countedHeapAlloc, &nextHeapAlloc),
        redirect("kernel32.dll", "HeapReAlloc", countedHeapReAlloc, &nextHeapReAlloc),
        redirect("kernel32.dll", "HeapFree", countedHeapFree, &nextHeapFree),
        redirect("kernel32.dll", "LocalAlloc", countedLocalAlloc, &nextLocalAlloc),
        redirect("kernel32.dll", "GlobalAlloc", countedGlobalAlloc, &nextGlobalAlloc),
        redirect("kernel32.dll", "VirtualAlloc", countedVirtualAlloc, &nextVirtualAlloc),
        redirect("kernel32.dll", "EnterCriticalSection", countedEnterCriticalSection, &nextEnterCriticalSection),
        redirect("kernel32.dll", "TryEnterCriticalSection", countedTryEnterCriticalSection,
                 &nextTryEnterCriticalSection),
        redirect("kernel32.dll", "AcquireSRWLockExclusive", countedAcquireSRWLockExclusive,
                 &nextAcquireSRWLockExclusive),
        redirect("kernel32.dll", "AcquireSRWLockShared", countedAcquireSRWLockShared, &nextAcquireSRWLockShared),
        redirect("kernel32.dll", "TryAcquireSRWLockExclusive", countedTryAcquireSRWLockExclusive,
                 &nextTryAcquireSRWLockExclusive),
        redirect("kernel32.dll", "TryAcquireSRWLockShared", countedTryAcquireSRWLockShared,
                 &nextTryAcquireSRWLockShared),
        redirect("kernel32.dll", "SleepConditionVariableCS", countedSleepConditionVariableCS,
                 &nextSleepConditionVariableCS),
        redirect("kernel32.dll", "SleepConditionVariableSRW", countedSleepConditionVariableSRW,
                 &nextSleepConditionVariableSRW),
        redirect("kernel32.dll", "WaitForSingleObject", countedWaitForSingleObject, &nextWaitForSingleObject),
        redirect("kernel32.dll", "WaitForSingleObjectEx", countedWaitForSingleObjectEx, &nextWaitForSingleObjectEx),
        redirect("kernel32.dll", "WaitForMultipleObjects", countedWaitForMultipleObjects, &nextWaitForMultipleObjects),
        redirect("kernel32.dll", "Sleep", countedSleep, &nextSleep),
        redirect("kernel32.dll", "SleepEx", countedSleepEx, &nextSleepEx),
    };
    count = sizeof table / sizeof table[0];
    return table;
}

void rewriteSlot(ULONG_PTR* slot, void* target)
{
    DWORD previous = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous);
    *slot = reinterpret_cast<ULONG_PTR>(target);
    VirtualProtect(slot, sizeof *slot, previous, &previous);
}

} // namespace

namespace reliability {

bool probeSeesLocks()
{
    return true;
}

void watchModule(void* moduleHandle)
{
    auto* base = static_cast<BYTE*>(moduleHandle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return;
    std::size_t redirectCount = 0;
    const Redirect* table = redirects(redirectCount);
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name != 0;
         ++library) {
        const char* libraryName = reinterpret_cast<const char*>(base + library->Name);
        const DWORD namesAt = library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* functionName = reinterpret_cast<const char*>(byName->Name);
            for (std::size_t i = 0; i < redirectCount; ++i) {
                if (_stricmp(libraryName, table[i].library) != 0 || std::strcmp(functionName, table[i].function) != 0)
                    continue;
                void* current = reinterpret_cast<void*>(slots->u1.Function);
                if (current == table[i].counted)
                    continue;
                if (*table[i].next == nullptr)
                    *table[i].next = current;
                rewriteSlot(reinterpret_cast<ULONG_PTR*>(&slots->u1.Function), table[i].counted);
            }
        }
    }
}

void armProbe()
{
    clearCounts();
    armedThread.store(GetCurrentThreadId());
    armed.store(true);
}

PathCounts disarmProbe()
{
    return disarmAndCount();
}

} // namespace reliability

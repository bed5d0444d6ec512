// What a Windows process holds, counted before and after a plug-in DLL has
// been loaded and unloaded many times, for the load-cycle test of each
// format: whatever the DLL keeps past FreeLibrary shows as the difference.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h> // after windows.h, whose types it uses

#include <cstdint>
#include <cstdio>

namespace ostrelline::testing {

struct ProcessCounts {
    long handles = 0;
    long threads = 0;
    long tlsSlot = 0;           // the first free one: each slot left taken moves it up
    std::int64_t committed = 0; // private bytes: heaps, stacks, VirtualAlloc
};

// Wine answers GetProcessHandleCount with 0, so the open handles are counted
// by asking after each handle value in turn (they are multiples of 4, handed
// out lowest first).
inline long openHandles()
{
    constexpr std::uintptr_t kHandleValues = std::uintptr_t{1} << 18;
    long count = 0;
    DWORD flags = 0;
    for (std::uintptr_t value = 4; value < kHandleValues; value += 4) {
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}

inline long runningThreads()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    long count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// Wine leaves PrivateUsage of GetProcessMemoryInfo unset; the address space
// itself says the same on both.
inline std::int64_t committedPrivateBytes()
{
    std::int64_t total = 0;
    MEMORY_BASIC_INFORMATION region{};
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += static_cast<std::int64_t>(region.RegionSize);
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address)
            break;
        address = next;
    }
    return total;
}

// The system hands out the lowest free TLS slot; a process has 1088.
inline long firstFreeTlsSlot()
{
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES)
        return -1;
    TlsFree(slot);
    return static_cast<long>(slot);
}

inline ProcessCounts processCounts()
{
    return {openHandles(), runningThreads(), firstFreeTlsSlot(), committedPrivateBytes()};
}

// A plain C DLL built like ours goes through the same cycles with nothing
// left over. The slack is what a host could never tell from noise; the
// leaks it stands against came to two handles, a TLS slot and 19 to 74 KB
// a load.
inline void expectNothingLeftBehind(const char* plugin, int cycles, const ProcessCounts& before,
                                    const ProcessCounts& after)
{
    constexpr long kHandleSlack = 4;
    constexpr long kThreadSlack = 1;
    constexpr long kTlsSlotSlack = 1;
    constexpr std::int64_t kMemorySlack = 256 * 1024;
    std::printf("%s, %d cycles: handles %ld -> %ld, threads %ld -> %ld, first free TLS slot %ld -> %ld, "
                "committed private memory %lld KB -> %lld KB\n",
                plugin, cycles, before.handles, after.handles, before.threads, after.threads, before.tlsSlot,
                after.tlsSlot, static_cast<long long>(before.committed / 1024),
                static_cast<long long>(after.committed / 1024));
    EXPECT_GT(before.handles, 0);
    EXPECT_GT(before.threads, 0);
    EXPECT_GE(before.tlsSlot, 0);
    EXPECT_LE(after.handles, before.handles + kHandleSlack);
    EXPECT_LE(after.threads, before.threads + kThreadSlack);
    EXPECT_GE(after.tlsSlot, 0) << "no TLS slot left";
    EXPECT_LE(after.tlsSlot, before.tlsSlot + kTlsSlotSlack);
    EXPECT_LE(after.committed, before.committed + kMemorySlack);
}

} // namespace ostrelline::testing

// What the load-cycle test of each format needs: what a Windows process
// holds, counted before and after a plug-in DLL has been loaded and unloaded
// many times (whatever the DLL keeps past FreeLibrary shows as the
// difference), a host audio thread that outlives every load, and the block
// each cycle runs on it.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h> // after windows.h, whose types it uses

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ostrelline::testing {

struct ProcessCounts {
    long handles = 0;
    long threads = 0;
    long tlsSlot = 0;           // the first free one: each slot left taken moves it up
    std::int64_t committed = 0; // private bytes: heaps, stacks, VirtualAlloc
};

// Wine 8 answers GetProcessHandleCount with 0, so the open handles are counted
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

// One cycle once, to fill what the process keeps for good (the loader's and
// the heap's own tables), then `cycles` more between two counts. A cycle
// answers "" or what went wrong.
template <class Cycle>
void expectCyclesLeaveNothingBehind(const char* plugin, int cycles, Cycle cycle)
{
    ASSERT_EQ(cycle(), "");
    const ProcessCounts before = processCounts();
    std::string failure;
    int done = 0;
    while (done < cycles && failure.empty()) {
        failure = cycle();
        ++done;
    }
    const ProcessCounts after = processCounts();
    ASSERT_EQ(failure, "") << "cycle " << done;
    expectNothingLeftBehind(plugin, cycles, before, after);
}

// The host's audio thread: started once, before the first load, and handed
// one job at a time.
class HostThread {
public:
    using Job = void (*)(void* context);

    HostThread()
        : request_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          thread_(CreateThread(nullptr, 0, &HostThread::main, this, 0, nullptr))
    {}
    ~HostThread()
    {
        run(nullptr, nullptr);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(done_);
        CloseHandle(request_);
    }
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    bool started() const { return request_ != nullptr && done_ != nullptr && thread_ != nullptr; }

    // Returns when the job has run; a null job ends the thread.
    void run(Job job, void* context)
    {
        job_ = job;
        context_ = context;
        SetEvent(request_);
        if (job != nullptr)
            WaitForSingleObject(done_, INFINITE);
    }

private:
    static DWORD WINAPI main(void* self)
    {
        auto* t = static_cast<HostThread*>(self);
        for (;;) {
            WaitForSingleObject(t->request_, INFINITE);
            if (t->job_ == nullptr)
                return 0;
            t->job_(t->context_);
            SetEvent(t->done_);
        }
    }

    HANDLE request_;
    HANDLE done_;
    HANDLE thread_;
    Job job_ = nullptr;
    void* context_ = nullptr;
};

// An impulse on both channels of a stereo block.
struct ImpulseBlock {
    static constexpr int kFrames = 64;
    float in[2][kFrames] = {{1.0f}, {1.0f}};
    float out[2][kFrames] = {};
    float* inputs[2] = {in[0], in[1]};
    float* outputs[2] = {out[0], out[1]};

    // The output is finite and not silent.
    bool heard() const
    {
        bool sound = false;
        for (const auto& channel : out) {
            for (float sample : channel) {
                if (!std::isfinite(sample))
                    return false;
                sound = sound || sample != 0.0f;
            }
        }
        return sound;
    }
};

} // namespace ostrelline::testing

// The runtime fix every Windows plug-in links, tried on a DLL that uses what
// of the C++ runtime keeps per-thread state: a thousand loads, each run on
// the loading thread, on a thread that starts and ends while the DLL is
// loaded and on a host thread that outlives every load, must leave the
// process's handles, threads, TLS slots and memory as they were.
#include "loader/library.h"
#include "windows_leftovers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

constexpr int kCycles = 1000;

using ostrelline::testing::HostThread;
using Exercise = int (*)();

struct HostJob {
    Exercise exercise;
    int wrong;
};

void exerciseOnTheHostThread(void* context)
{
    auto* job = static_cast<HostJob*>(context);
    job->wrong = job->exercise();
}

DWORD WINAPI exerciseOnItsOwnThread(void* exercise)
{
    return static_cast<DWORD>(reinterpret_cast<Exercise>(exercise)());
}

// Empty when it all worked, else what did not.
std::string loadRunUnload(HostThread& host)
{
    const ostrelline::loader::Library library(OSTRELLINE_PROBE_PATH);
    if (!library.loaded())
        return library.error();
    const auto exercise = library.function<Exercise>("exercise");
    if (exercise == nullptr)
        return "no exercise export";
    if (const int wrong = exercise(); wrong != 0)
        return "on the loading thread, wrong: " + std::to_string(wrong);
    HANDLE thread = CreateThread(nullptr, 0, exerciseOnItsOwnThread, reinterpret_cast<void*>(exercise), 0, nullptr);
    if (thread == nullptr)
        return "no thread";
    WaitForSingleObject(thread, INFINITE);
    DWORD answer = 0;
    GetExitCodeThread(thread, &answer);
    CloseHandle(thread);
    if (answer != 0)
        return "on its own thread, wrong: " + std::to_string(answer);
    HostJob job{exercise, 0};
    host.run(exerciseOnTheHostThread, &job);
    return job.wrong == 0 ? std::string() : "on the host thread, wrong: " + std::to_string(job.wrong);
}

TEST(WindowsRuntime, ExceptionsAndThreadLocalStateLeaveNothingBehindAfterAThousandLoads)
{
    HostThread host;
    ASSERT_TRUE(host.started());
    ostrelline::testing::expectCyclesLeaveNothingBehind(OSTRELLINE_PROBE_PATH, kCycles,
                                                        [&host] { return loadRunUnload(host); });
}

} // namespace

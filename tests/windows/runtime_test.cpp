// The runtime fix every Windows plug-in links, tried on a DLL that uses what
// of the C++ runtime keeps per-thread state: a thousand loads, each run on
// the loading thread and on a thread that starts and ends while the DLL is
// loaded, must leave the process's handles, threads and memory as they were.
#include "loader/library.h"
#include "windows_leftovers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

constexpr int kCycles = 1000;

using Exercise = int (*)();

DWORD WINAPI exerciseOnItsOwnThread(void* exercise)
{
    return static_cast<DWORD>(reinterpret_cast<Exercise>(exercise)());
}

// Empty when it all worked, else what did not.
std::string loadRunUnload()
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
    return answer == 0 ? std::string() : "on its own thread, wrong: " + std::to_string(answer);
}

TEST(WindowsRuntime, ExceptionsAndThreadLocalStateLeaveNothingBehindAfterAThousandLoads)
{
    ostrelline::testing::expectCyclesLeaveNothingBehind(OSTRELLINE_PROBE_PATH, kCycles, loadRunUnload);
}

} // namespace

// A host's window for a plug-in's editor to embed in, on the display the test
// runs under (cmake/with-xvfb; under Wine, a desktop of the process's own
// so no other program's state decides whether windows can be made), and what
// a user would see and do there: the pixels of the editor's child window, and
// the pointer pressed, moved and released on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace testing_window {

class HostWindow {
public:
    HostWindow(std::uint32_t width, std::uint32_t height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool made() const { return handle_ != 0; }
    std::uintptr_t handle() const { return handle_; } // the X11 Window or the HWND

    // The window system's own work: on Windows the thread's messages
    // dispatched (the editor's timer among them), on Linux the server caught up.
    void pump();

    // The plug-in's child window: whether there is one and it shows, its size,
    // and its pixels as 0xFFRRGGBB, rows top-down (empty if none).
    bool childShown();
    bool childSize(std::uint32_t& width, std::uint32_t& height);
    std::vector<std::uint32_t> capture();
    // Whether the child window comes to show these pixels with nothing but
    // the window system at work, within ten seconds.
    bool shows(const std::vector<std::uint32_t>& expected);

    // The primary button at a point of the child window, as a user's hand.
    void press(int x, int y);
    void moveTo(int x, int y);
    void release(int x, int y);

private:
    std::uintptr_t child();

    std::uintptr_t handle_ = 0;
    void* display_ = nullptr; // Linux: the test's own X connection
};

// turn() then condition(), until it holds, for at most ten seconds: the
// editor talks to the window system on a connection of its own, which the
// server serves in its own time, so a check waits for what it looks for,
// never for a time.
template <class Turn, class Condition>
bool turnsUntil(Turn turn, Condition condition)
{
    for (int i = 0; i < 1000; ++i) {
        turn();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace testing_window

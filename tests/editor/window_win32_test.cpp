// The editor as a child HWND under Wine: made under the host's window at the
// size asked, its pixels on the window's device context the offscreen frame,
// and the mouse messages a user's hand sends turned into gestures.
#include "host_window.h"
#include "recording_host.h"

#include "editor/editor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace ostrelline::editor;

namespace {

using editortest::RecordingHost;

std::vector<std::uint32_t> frame(const EditorPicture& picture)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(picture.width) * picture.height);
    renderEditor(picture, pixels.data());
    return pixels;
}

LPARAM at(int x, int y)
{
    return MAKELPARAM(x, y);
}

} // namespace

TEST(EditorWindow, AChildWindowShowsTheFrameAndTurnsMouseMessagesIntoGestures)
{
    testing_window::HostWindow parentWindow(1400, 900);
    ASSERT_TRUE(parentWindow.made());
    const HWND parent = reinterpret_cast<HWND>(parentWindow.handle());
    RecordingHost host;
    host.values[0] = 0.8f;
    Editor* editor = openEditor(host, reinterpret_cast<std::uintptr_t>(parent), 640, 360, 1.0);
    ASSERT_NE(editor, nullptr);
    setEditorSampleRate(*editor, 96000.0);
    showEditor(*editor, true);
    idleEditor(*editor);
    parentWindow.pump();
    const HWND window = reinterpret_cast<HWND>(editorWindow(*editor));
    EXPECT_EQ(GetParent(window), parent);
    RECT r{};
    GetClientRect(window, &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 360);
    EXPECT_TRUE(parentWindow.shows(frame({{0.8f, 0.5f, 0.5f, 0.5f}, 96000.0, true, 640, 360, 1.0, -1})));

    // A drag on Bass's control, up by half the plot's 202 pixels.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(80, 300));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, at(80, 199));
    SendMessageW(window, WM_LBUTTONUP, 0, at(80, 199));
    const std::vector<std::string> drag = {"begin 3", "perform 3 1.000000", "end 3"};
    EXPECT_EQ(host.calls, drag);
    host.calls.clear();
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(80, 300));
    SendMessageW(window, WM_LBUTTONUP, 0, at(80, 300));
    SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at(80, 300));
    SendMessageW(window, WM_LBUTTONUP, 0, at(80, 300));
    const std::vector<std::string> clicks = {"begin 3", "end 3", "begin 3", "perform 3 0.500000", "end 3"};
    EXPECT_EQ(host.calls, clicks);
    host.calls.clear();
    // The wheel's position is on the screen; one notch up over High, fine.
    POINT high{560, 300};
    ClientToScreen(window, &high);
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, WHEEL_DELTA), at(high.x, high.y));
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[1], "perform 0 " + std::to_string(0.8f + 0.002f));

    // A new size from the host, and a value the host changed, both show.
    setEditorSize(*editor, 960, 540);
    host.values[1] = 0.1f;
    idleEditor(*editor);
    parentWindow.pump();
    GetClientRect(window, &r);
    EXPECT_EQ(r.right, 960);
    EXPECT_EQ(r.bottom, 540);
    EXPECT_TRUE(parentWindow.shows(frame({{host.values[0], 0.1f, 0.5f, 0.5f}, 96000.0, true, 960, 540, 1.0, 3})));
    closeEditor(editor);
    EXPECT_FALSE(IsWindow(window));
}

TEST(EditorWindow, OpensAgainAfterTheLastClosedAndWithoutAParent)
{
    // Made, though unused, for the desktop of this process's own that every
    // window test here runs on.
    testing_window::HostWindow desktop(64, 64);
    RecordingHost host;
    for (int round = 0; round < 3; ++round) {
        Editor* floating = openEditor(host, 0, 640, 360, 1.0);
        ASSERT_NE(floating, nullptr) << round;
        EXPECT_EQ(editorConnectionFd(*floating), -1);
        closeEditor(floating);
    }
    EXPECT_TRUE(host.calls.empty());
}

// The editor as a child HWND under Wine: made under the host's window at the
// size asked, its pixels on the window's device context the offscreen frame,
// and the mouse messages a user's hand sends turned into gestures.
#include "recording_host.h"

#include "editor/editor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace ostrelline::editor;

namespace {

using editortest::RecordingHost;

HWND makeParent()
{
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"EditorTestParent";
    RegisterClassW(&c);
    return CreateWindowExW(0, L"EditorTestParent", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1400, 900, nullptr,
                           nullptr, c.hInstance, nullptr);
}

void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

std::vector<std::uint32_t> capture(HWND window, int w, int h)
{
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The window paints itself into our bitmap, as a screenshot tool asks it to.
    PrintWindow(window, memory, PW_CLIENTONLY);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    const auto* p = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xff000000u | (p[i] & 0xffffffu);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return pixels;
}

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
    HWND parent = makeParent();
    ASSERT_NE(parent, nullptr);
    RecordingHost host;
    host.values[0] = 0.8f;
    Editor* editor = openEditor(host, reinterpret_cast<std::uintptr_t>(parent), 640, 360, 1.0);
    ASSERT_NE(editor, nullptr);
    setEditorSampleRate(*editor, 96000.0);
    showEditor(*editor, true);
    idleEditor(*editor);
    pump();
    const HWND window = reinterpret_cast<HWND>(editorWindow(*editor));
    EXPECT_EQ(GetParent(window), parent);
    RECT r{};
    GetClientRect(window, &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 360);
    EXPECT_EQ(capture(window, 640, 360), frame({{0.8f, 0.5f, 0.5f, 0.5f}, 96000.0, true, 640, 360, 1.0, -1}));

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
    pump();
    GetClientRect(window, &r);
    EXPECT_EQ(r.right, 960);
    EXPECT_EQ(r.bottom, 540);
    EXPECT_EQ(capture(window, 960, 540), frame({{host.values[0], 0.1f, 0.5f, 0.5f}, 96000.0, true, 960, 540, 1.0, 3}));
    closeEditor(editor);
    EXPECT_FALSE(IsWindow(window));
    DestroyWindow(parent);
}

TEST(EditorWindow, OpensAgainAfterTheLastClosedAndWithoutAParent)
{
    RecordingHost host;
    for (int round = 0; round < 3; ++round) {
        Editor* floating = openEditor(host, 0, 640, 360, 1.0);
        ASSERT_NE(floating, nullptr) << round;
        EXPECT_EQ(editorConnectionFd(*floating), -1);
        closeEditor(floating);
    }
    EXPECT_TRUE(host.calls.empty());
}

#include "host_window.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#endif

namespace testing_window {

bool HostWindow::shows(const std::vector<std::uint32_t>& expected)
{
    return turnsUntil([&] { pump(); }, [&] { return capture() == expected; });
}

#if defined(_WIN32)

namespace {

LRESULT CALLBACK parentProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcW(window, message, w, l);
}

// Wine starts one desktop process per desktop, on the display of the first
// program that needs it; a desktop named for this process (its id and its
// start, since Wine reuses ids) is started on ours.
void useOwnDesktop()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    wchar_t name[64];
    wsprintfW(name, L"ostrelline-test-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    HDESK desktop = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop != nullptr)
        SetThreadDesktop(desktop);
}

} // namespace

HostWindow::HostWindow(std::uint32_t width, std::uint32_t height)
{
    useOwnDesktop();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = parentProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OstrellineTestHost";
    RegisterClassW(&windowClass);
    RECT frame = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window == nullptr)
        return;
    ShowWindow(window, SW_SHOW);
    handle_ = reinterpret_cast<std::uintptr_t>(window);
    pump();
}

HostWindow::~HostWindow()
{
    if (handle_ != 0)
        DestroyWindow(reinterpret_cast<HWND>(handle_));
    pump();
}

void HostWindow::pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::uintptr_t HostWindow::child()
{
    return handle_ != 0 ? reinterpret_cast<std::uintptr_t>(GetWindow(reinterpret_cast<HWND>(handle_), GW_CHILD)) : 0;
}

bool HostWindow::childShown()
{
    const std::uintptr_t window = child();
    return window != 0 && IsWindowVisible(reinterpret_cast<HWND>(window));
}

bool HostWindow::childSize(std::uint32_t& width, std::uint32_t& height)
{
    RECT client;
    const std::uintptr_t window = child();
    if (window == 0 || !GetClientRect(reinterpret_cast<HWND>(window), &client))
        return false;
    width = static_cast<std::uint32_t>(client.right);
    height = static_cast<std::uint32_t>(client.bottom);
    return true;
}

std::vector<std::uint32_t> HostWindow::capture()
{
    std::uint32_t width = 0, height = 0;
    if (!childSize(width, height) || width == 0 || height == 0)
        return {};
    HWND window = reinterpret_cast<HWND>(child());
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint32_t> pixels;
    if (bitmap != nullptr) {
        HGDIOBJ before = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, static_cast<int>(width), static_cast<int>(height), source, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* words = static_cast<const std::uint32_t*>(bits);
        pixels.assign(words, words + std::size_t(width) * height);
        for (std::uint32_t& p : pixels)
            p |= 0xff000000u;
        SelectObject(memory, before);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(window, source);
    return pixels;
}

void HostWindow::press(int x, int y)
{
    PostMessageW(reinterpret_cast<HWND>(child()), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    pump();
}

void HostWindow::moveTo(int x, int y)
{
    PostMessageW(reinterpret_cast<HWND>(child()), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    pump();
}

void HostWindow::release(int x, int y)
{
    PostMessageW(reinterpret_cast<HWND>(child()), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    pump();
}

#else

namespace {

Display* displayOf(void* display)
{
    return static_cast<Display*>(display);
}

} // namespace

HostWindow::HostWindow(std::uint32_t width, std::uint32_t height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    display_ = display;
    const int screen = DefaultScreen(display);
    // At the corner of a screen with no window manager, so a point of the
    // window is that point of the screen; the pointer waits far from it.
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0,
                                              BlackPixel(display, screen));
    XMapWindow(display, window);
    XWarpPointer(display, None, RootWindow(display, screen), 0, 0, 0, 0, DisplayWidth(display, screen) - 1,
                 DisplayHeight(display, screen) - 1);
    XSync(display, False);
    handle_ = window;
}

HostWindow::~HostWindow()
{
    if (display_ == nullptr)
        return;
    if (handle_ != 0)
        XDestroyWindow(displayOf(display_), handle_);
    XCloseDisplay(displayOf(display_));
}

void HostWindow::pump()
{
    if (display_ != nullptr)
        XSync(displayOf(display_), False);
}

std::uintptr_t HostWindow::child()
{
    if (display_ == nullptr)
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(displayOf(display_), handle_, &root, &parent, &children, &count))
        return 0;
    const std::uintptr_t first = count > 0 ? children[0] : 0;
    if (children != nullptr)
        XFree(children);
    return first;
}

bool HostWindow::childShown()
{
    const std::uintptr_t window = child();
    XWindowAttributes attributes;
    return window != 0 && XGetWindowAttributes(displayOf(display_), window, &attributes)
           && attributes.map_state == IsViewable;
}

bool HostWindow::childSize(std::uint32_t& width, std::uint32_t& height)
{
    const std::uintptr_t window = child();
    XWindowAttributes attributes;
    if (window == 0 || !XGetWindowAttributes(displayOf(display_), window, &attributes))
        return false;
    width = static_cast<std::uint32_t>(attributes.width);
    height = static_cast<std::uint32_t>(attributes.height);
    return true;
}

std::vector<std::uint32_t> HostWindow::capture()
{
    std::uint32_t width = 0, height = 0;
    if (!childShown() || !childSize(width, height))
        return {};
    XImage* image = XGetImage(displayOf(display_), child(), 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            pixels[std::size_t(y) * width + x] = 0xff000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
}

// Through the XTEST extension, as the server's own input: the editor gets
// what a real pointer would give it.
void HostWindow::press(int x, int y)
{
    moveTo(x, y);
    XTestFakeButtonEvent(displayOf(display_), 1, True, CurrentTime);
    XSync(displayOf(display_), False);
}

void HostWindow::moveTo(int x, int y)
{
    Window root = 0, ignored = 0;
    int rootX = 0, rootY = 0;
    Display* display = displayOf(display_);
    XTranslateCoordinates(display, child(), DefaultRootWindow(display), x, y, &rootX, &rootY, &ignored);
    (void)root;
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XSync(display, False);
}

void HostWindow::release(int x, int y)
{
    moveTo(x, y);
    XTestFakeButtonEvent(displayOf(display_), 1, False, CurrentTime);
    XSync(displayOf(display_), False);
}

#endif

} // namespace testing_window

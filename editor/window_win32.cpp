// The editor as a child window on Windows: a window class of this module's
// own, the frame put with SetDIBitsToDevice, and a 30 Hz WM_TIMER so the
// host's message loop alone keeps it current.
#include "editor/editor.h"
#include "editor/view.h"

#include <windows.h>
#include <windowsx.h>

#include <new>

namespace ostrelline::editor {

struct Editor {
    EditorView view;
    HWND window = nullptr;
};

EditorView& editorView(Editor& editor)
{
    return editor.view;
}

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerMilliseconds = 33;

// Two of our modules in one host (a VST 3 and a CLAP, or two copies) each
// register their own class, named after the module's address, and the last
// editor of a module to close unregisters it, so an unloaded DLL leaves no
// class behind pointing into it.
int gOpenEditors = 0;
wchar_t gClassName[64] = {};

HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

void putFrame(Editor& editor, HDC dc)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(editor.view.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(editor.view.height); // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, editor.view.width, editor.view.height, 0, 0, 0, editor.view.height,
                      editor.view.pixels.data(), &info, DIB_RGB_COLORS);
}

bool fine(WPARAM keys)
{
    return (GET_KEYSTATE_WPARAM(keys) & (MK_SHIFT | MK_CONTROL)) != 0;
}

void refreshAndPaint(Editor& editor)
{
    if (refreshView(editor.view))
        InvalidateRect(editor.window, nullptr, FALSE);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* editor = reinterpret_cast<Editor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (editor == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    EditorView& view = editor->view;
    const double x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_TIMER:
        if (wParam == kTimerId)
            refreshAndPaint(*editor);
        return 0;
    case WM_PAINT: {
        refreshView(view);
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        putFrame(*editor, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: // a screenshot or a host's thumbnail, into its own DC
        refreshView(view);
        putFrame(*editor, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        if (LOWORD(lParam) > 0 && HIWORD(lParam) > 0
            && (LOWORD(lParam) != view.width || HIWORD(lParam) != view.height)) {
            resizeView(view, LOWORD(lParam), HIWORD(lParam));
            refreshAndPaint(*editor);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(window);
        viewPressed(view, x, y, message == WM_LBUTTONDBLCLK);
        refreshAndPaint(*editor);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == window)
            ReleaseCapture();
        viewReleased(view);
        refreshAndPaint(*editor);
        return 0;
    case WM_CAPTURECHANGED:
        viewReleased(view);
        return 0;
    case WM_MOUSEMOVE: {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        viewMoved(view, x, y, fine(wParam));
        refreshAndPaint(*editor);
        return 0;
    }
    case WM_MOUSELEAVE:
        if (view.pointer.dragging < 0)
            view.pointer.hover = -1;
        refreshAndPaint(*editor);
        return 0;
    case WM_MOUSEWHEEL: {
        // The wheel's position comes in screen coordinates.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window, &at);
        const int steps = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        viewWheel(view, at.x, at.y, steps, fine(wParam));
        refreshAndPaint(*editor);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool registerClass()
{
    if (gOpenEditors > 0)
        return true;
    const wchar_t prefix[] = L"OstrellineEditor";
    std::size_t at = 0;
    for (; prefix[at] != 0; ++at)
        gClassName[at] = prefix[at];
    const auto address = reinterpret_cast<std::uintptr_t>(thisModule());
    for (int shift = static_cast<int>(sizeof address * 8) - 4; shift >= 0; shift -= 4)
        gClassName[at++] = L"0123456789abcdef"[(address >> shift) & 0xf];
    gClassName[at] = 0;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = thisModule();
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = gClassName;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void releaseClass()
{
    if (gOpenEditors == 0)
        UnregisterClassW(gClassName, thisModule());
}

} // namespace

Editor* openEditor(EditorHost& host, std::uintptr_t parent, std::uint32_t width, std::uint32_t height, double scale)
{
    if (!registerClass())
        return nullptr;
    auto* editor = new (std::nothrow) Editor;
    if (editor == nullptr) {
        releaseClass();
        return nullptr;
    }
    if (!initView(editor->view, host, width, height, scale)) {
        delete editor;
        releaseClass();
        return nullptr;
    }
    // No parent: a window of its own, for a host that floats it.
    const DWORD style = parent != 0 ? WS_CHILD | WS_CLIPSIBLINGS : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    editor->window = CreateWindowExW(0, gClassName, L"Ostrelline", style, 0, 0, static_cast<int>(editor->view.width),
                                     static_cast<int>(editor->view.height), reinterpret_cast<HWND>(parent), nullptr,
                                     thisModule(), nullptr);
    if (editor->window == nullptr) {
        delete editor;
        releaseClass();
        return nullptr;
    }
    ++gOpenEditors;
    SetWindowLongPtrW(editor->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
    SetTimer(editor->window, kTimerId, kTimerMilliseconds, nullptr);
    refreshView(editor->view);
    return editor;
}

void closeEditor(Editor* editor)
{
    if (editor == nullptr)
        return;
    viewReleased(editor->view);
    KillTimer(editor->window, kTimerId);
    SetWindowLongPtrW(editor->window, GWLP_USERDATA, 0);
    DestroyWindow(editor->window);
    delete editor;
    --gOpenEditors;
    releaseClass();
}

void setEditorSize(Editor& editor, std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    if (width != editor.view.width || height != editor.view.height)
        resizeView(editor.view, width, height);
    SetWindowPos(editor.window, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    refreshAndPaint(editor);
}

void showEditor(Editor& editor, bool visible)
{
    ShowWindow(editor.window, visible ? SW_SHOWNA : SW_HIDE);
}

void idleEditor(Editor& editor)
{
    refreshAndPaint(editor);
}

int editorConnectionFd(const Editor&)
{
    return -1;
}

std::uintptr_t editorWindow(const Editor& editor)
{
    return reinterpret_cast<std::uintptr_t>(editor.window);
}

} // namespace ostrelline::editor

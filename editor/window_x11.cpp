// The editor as a child window on X11: a connection of its own, so it never
// shares a display lock or an event queue with the host's toolkit, and the
// frame put with XPutImage. The host's run loop calls idleEditor.
#include "editor/editor.h"
#include "editor/view.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <new>

namespace ostrelline::editor {

struct Editor {
    EditorView view;
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    bool exposed = false;
    bool windowGone = false; // an X error on it: drawn no more
};

EditorView& editorView(Editor& editor)
{
    return editor.view;
}

namespace {

constexpr long kEventMask =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask | LeaveWindowMask;

void dropImage(Editor& editor)
{
    if (editor.image != nullptr) {
        editor.image->data = nullptr; // the view's pixels, not Xlib's to free
        XDestroyImage(editor.image);
        editor.image = nullptr;
    }
}

bool makeImage(Editor& editor)
{
    dropImage(editor);
    const int screen = DefaultScreen(editor.display);
    Visual* visual = DefaultVisual(editor.display, screen);
    editor.image = XCreateImage(editor.display, visual, static_cast<unsigned>(DefaultDepth(editor.display, screen)),
                                ZPixmap, 0, reinterpret_cast<char*>(editor.view.pixels.data()), editor.view.width,
                                editor.view.height, 32, static_cast<int>(editor.view.width * 4));
    return editor.image != nullptr;
}

void putFrame(Editor& editor)
{
    if (editor.image == nullptr)
        return;
    XPutImage(editor.display, editor.window, editor.gc, editor.image, 0, 0, 0, 0, editor.view.width,
              editor.view.height);
    // Once per frame drawn, never when idle: when this returns the frame is
    // on the screen, for whatever reads it next.
    XSync(editor.display, False);
}

void adoptSize(Editor& editor, std::uint32_t width, std::uint32_t height)
{
    if (width == editor.view.width && height == editor.view.height)
        return;
    resizeView(editor.view, width, height);
    makeImage(editor);
}

// Xlib's default handler ends the process on any error, and a host may
// destroy its window, and ours with it, before it closes the editor. Every
// call on our connection runs inside this scope: an error on our connection
// (Xlib reads errors only inside calls on the connection they belong to) is
// noted and the window left alone from then on; one on any other goes to
// the handler that was there before, and that handler is back when the scope
// ends.
Display* gGuarded = nullptr;
XErrorHandler gPrevious = nullptr;
bool gXError = false;

int noteXError(Display* display, XErrorEvent* error)
{
    if (display == gGuarded) {
        gXError = true;
        return 0;
    }
    return gPrevious != nullptr ? gPrevious(display, error) : 0;
}

class XErrorsNoted {
public:
    explicit XErrorsNoted(Editor& editor) : editor_(editor)
    {
        gGuarded = editor.display;
        gXError = false;
        previous_ = XSetErrorHandler(noteXError);
        gPrevious = previous_;
    }
    ~XErrorsNoted()
    {
        if (gXError)
            editor_.windowGone = true;
        XSetErrorHandler(previous_);
        gGuarded = nullptr;
        gPrevious = nullptr;
    }
    XErrorsNoted(const XErrorsNoted&) = delete;
    XErrorsNoted& operator=(const XErrorsNoted&) = delete;

private:
    Editor& editor_;
    XErrorHandler previous_;
};

bool fine(unsigned state)
{
    return (state & (ShiftMask | ControlMask)) != 0;
}

void handle(Editor& editor, const XEvent& event)
{
    EditorView& view = editor.view;
    switch (event.type) {
    case Expose:
        editor.exposed = true;
        break;
    case ConfigureNotify:
        if (event.xconfigure.width > 0 && event.xconfigure.height > 0)
            adoptSize(editor, static_cast<std::uint32_t>(event.xconfigure.width),
                      static_cast<std::uint32_t>(event.xconfigure.height));
        break;
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        if (b.button == Button1)
            viewPressed(view, b.x, b.y, isDoubleClick(view.pointer, b.time, b.x, b.y));
        else if (b.button == Button4 || b.button == Button5)
            viewWheel(view, b.x, b.y, b.button == Button4 ? 1 : -1, fine(b.state));
        break;
    }
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            viewReleased(view);
        break;
    case MotionNotify:
        viewMoved(view, event.xmotion.x, event.xmotion.y, fine(event.xmotion.state));
        break;
    case LeaveNotify:
        if (view.pointer.dragging < 0)
            view.pointer.hover = -1;
        break;
    default:
        break;
    }
}

} // namespace

Editor* openEditor(EditorHost& host, std::uintptr_t parent, std::uint32_t width, std::uint32_t height, double scale)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    const int screen = DefaultScreen(display);
    const int depth = DefaultDepth(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    // The frame is 0xAARRGGBB words as they lie in memory; only a true-colour
    // visual with those masks takes them as they are.
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xff0000 || visual->green_mask != 0x00ff00
        || visual->blue_mask != 0x0000ff) {
        XCloseDisplay(display);
        return nullptr;
    }
    auto* editor = new (std::nothrow) Editor;
    if (editor == nullptr) {
        XCloseDisplay(display);
        return nullptr;
    }
    editor->display = display;
    if (!initView(editor->view, host, width, height, scale)) {
        delete editor;
        XCloseDisplay(display);
        return nullptr;
    }
    // No parent: a window of its own on the root, for a host that floats it.
    const Window under = parent != 0 ? static_cast<Window>(parent) : RootWindow(display, screen);
    {
        XErrorsNoted noted(*editor);
        editor->window = XCreateSimpleWindow(display, under, 0, 0, editor->view.width, editor->view.height, 0, 0,
                                             BlackPixel(display, screen));
        XSelectInput(display, editor->window, kEventMask);
        // A name a tester (xdotool, xwininfo) can find the window by.
        char name[] = "ostrelline-editor", className[] = "Ostrelline";
        XClassHint hint{name, className};
        XSetClassHint(display, editor->window, &hint);
        editor->gc = XCreateGC(display, editor->window, 0, nullptr);
        XSync(display, False);
        if (gXError) {
            // Freeing what was never made is one more error to note; closing
            // the connection frees the rest.
            XFreeGC(display, editor->gc);
            XCloseDisplay(display);
        }
    }
    if (editor->windowGone) {
        delete editor;
        return nullptr;
    }
    if (!makeImage(*editor)) {
        closeEditor(editor);
        return nullptr;
    }
    refreshView(editor->view);
    return editor;
}

void closeEditor(Editor* editor)
{
    if (editor == nullptr)
        return;
    // A gesture under way still ends, so the host's undo step closes.
    viewReleased(editor->view);
    dropImage(*editor);
    {
        XErrorsNoted noted(*editor);
        XFreeGC(editor->display, editor->gc);
        XDestroyWindow(editor->display, editor->window);
        XCloseDisplay(editor->display);
    }
    delete editor;
}

void setEditorSize(Editor& editor, std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0 || editor.windowGone)
        return;
    XErrorsNoted noted(editor);
    adoptSize(editor, width, height);
    XResizeWindow(editor.display, editor.window, width, height);
    refreshView(editor.view);
    putFrame(editor);
}

void showEditor(Editor& editor, bool visible)
{
    if (editor.windowGone)
        return;
    XErrorsNoted noted(editor);
    if (visible)
        XMapRaised(editor.display, editor.window);
    else
        XUnmapWindow(editor.display, editor.window);
    XFlush(editor.display);
}

void idleEditor(Editor& editor)
{
    if (editor.windowGone)
        return;
    XErrorsNoted noted(editor);
    while (XPending(editor.display) > 0) {
        XEvent event;
        XNextEvent(editor.display, &event);
        if (event.xany.window == editor.window)
            handle(editor, event);
    }
    const bool changed = refreshView(editor.view);
    if ((changed || editor.exposed) && !gXError)
        putFrame(editor);
    editor.exposed = false;
}

int editorConnectionFd(const Editor& editor)
{
    return ConnectionNumber(editor.display);
}

std::uintptr_t editorWindow(const Editor& editor)
{
    return static_cast<std::uintptr_t>(editor.window);
}

} // namespace ostrelline::editor

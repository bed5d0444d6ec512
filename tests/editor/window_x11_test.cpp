// The editor's X11 window where a host gets things wrong: a parent that is
// gone, no X server at all. Neither may take the host down.
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

using namespace ostrelline::editor;

namespace {

struct IdleHost final : EditorHost {
    float parameterValue(int) override { return 0.5f; }
    void beginEdit(int) override {}
    void performEdit(int, float) override {}
    void endEdit(int) override {}
};

} // namespace

TEST(EditorX11Window, AParentThatIsGoneGivesNoEditorAndTheHostsErrorHandlerStays)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XDestroyWindow(display, parent);
    XSync(display, False);
    static bool hostHandlerCalled = false;
    const XErrorHandler hostHandler = [](Display*, XErrorEvent*) {
        hostHandlerCalled = true;
        return 0;
    };
    XSetErrorHandler(hostHandler);
    IdleHost host;
    EXPECT_EQ(openEditor(host, parent, 640, 360, 1.0), nullptr);
    // The host's own errors still go to the host's handler.
    XDestroyWindow(display, parent);
    XSync(display, False);
    EXPECT_TRUE(hostHandlerCalled);
    XSetErrorHandler(nullptr);

    // A parent that is there: a window, and the connection's fd for the run loop.
    const Window alive = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 700, 400, 0, 0, 0);
    XSync(display, False);
    Editor* editor = openEditor(host, alive, 640, 360, 1.0);
    ASSERT_NE(editor, nullptr);
    EXPECT_GE(editorConnectionFd(*editor), 0);
    EXPECT_NE(editorConnectionFd(*editor), ConnectionNumber(display));
    closeEditor(editor);
    XDestroyWindow(display, alive);
    XCloseDisplay(display);
}

TEST(EditorX11Window, AHostThatDestroysItsWindowFirstCanStillIdleResizeAndCloseTheEditor)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(nullptr); // Xlib's own, which ends the process on any error it is given
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 700, 400, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    IdleHost host;
    Editor* editor = openEditor(host, parent, 640, 360, 1.0);
    ASSERT_NE(editor, nullptr);
    showEditor(*editor, true);
    idleEditor(*editor);
    // The host's toolkit takes its window down, and ours with it, first.
    XDestroyWindow(display, parent);
    XSync(display, False);
    for (int i = 0; i < 3; ++i)
        idleEditor(*editor);
    setEditorSize(*editor, 960, 540);
    showEditor(*editor, false);
    closeEditor(editor);
    // Still here, and the host's connection still works.
    EXPECT_NE(XDefaultRootWindow(display), 0u);
    XSync(display, False);
    XCloseDisplay(display);
}

TEST(EditorX11Window, NoXServerGivesNoEditor)
{
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display != nullptr ? display : "";
    setenv("DISPLAY", ":32767", 1); // no server there
    IdleHost host;
    EXPECT_EQ(openEditor(host, 0, 640, 360, 1.0), nullptr);
    setenv("DISPLAY", kept.c_str(), 1);
}

// Waits until an X window shows the editor's frame for the given state, as
// the offscreen renderer draws it: how a script driving a third-party host
// sees what the UI inside it shows.
//
// usage: editor-window-check WINDOW RATE KNOWN ACTIVE HIGH HMID LMID BASS
// Exits 0 when the window's pixels equal the frame (within 20 s), 1 if not.
#include "editor/editor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: editor-window-check WINDOW RATE KNOWN ACTIVE HIGH HMID LMID BASS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "editor-window-check: no display\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    ostrelline::editor::EditorPicture picture{};
    picture.sampleRate = std::atof(argv[2]);
    picture.sampleRateKnown = std::atoi(argv[3]) != 0;
    picture.activeBand = std::atoi(argv[4]);
    for (int i = 0; i < 4; ++i)
        picture.values[i] = std::strtof(argv[5 + i], nullptr);
    picture.scale = 1.0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    long differing = -1;
    while (std::chrono::steady_clock::now() < limit) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, window, &a) != 0 && a.map_state == IsViewable) {
            picture.width = static_cast<std::uint32_t>(a.width);
            picture.height = static_cast<std::uint32_t>(a.height);
            std::vector<std::uint32_t> expected(static_cast<std::size_t>(a.width) * a.height);
            ostrelline::editor::renderEditor(picture, expected.data());
            XImage* image = XGetImage(display, window, 0, 0, picture.width, picture.height, AllPlanes, ZPixmap);
            if (image != nullptr) {
                differing = 0;
                for (int y = 0; y < a.height; ++y)
                    for (int x = 0; x < a.width; ++x)
                        differing += (XGetPixel(image, x, y) & 0xffffffu)
                                     != (expected[static_cast<std::size_t>(y) * a.width + x] & 0xffffffu);
                XDestroyImage(image);
                if (differing == 0) {
                    std::printf("window 0x%lx shows the frame at %dx%d\n", window, a.width, a.height);
                    XCloseDisplay(display);
                    return 0;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("window 0x%lx does not show the frame: %ld pixels differ\n", window, differing);
    XCloseDisplay(display);
    return 1;
}

// The plug-in's editor: a view over the parameters that every format embeds
// in the window its host gives it. The format supplies an EditorHost; the
// editor reads values through it and reports gestures through it, so the
// parameters stay the one place a value lives.
#pragma once

#include <cstdint>

namespace ostrelline::editor {

// What the editor asks of the format around it; called on the editor's
// (UI/main) thread only.
class EditorHost {
public:
    virtual float parameterValue(int index) = 0;          // 0..1, the value in force now
    virtual void beginEdit(int index) = 0;                // a gesture on one parameter starts
    virtual void performEdit(int index, float value) = 0; // 0..1, within a gesture
    virtual void endEdit(int index) = 0;

protected:
    ~EditorHost() = default;
};

// Default size in logical pixels at scale 1; sizes below are physical pixels.
inline constexpr std::uint32_t kDefaultWidth = 640, kDefaultHeight = 360;

// The nearest size that keeps the proportions and lies in 0.75x..3x of the
// default times scale.
void constrainEditorSize(double scale, std::uint32_t& width, std::uint32_t& height);
// The size of a window of width x height at oldScale once the host gives
// newScale: the same share of the default size, constrained as above.
void rescaleEditorSize(double oldScale, double newScale, std::uint32_t& width, std::uint32_t& height);

struct Editor; // owns the platform child window and its pixels

// parent: the X11 Window id on Linux, the HWND on Windows. Null if no window
// can be made (no display...).
Editor* openEditor(EditorHost& host, std::uintptr_t parent, std::uint32_t width, std::uint32_t height, double scale);
void closeEditor(Editor* editor);
// 0 or unusable: none known, and the editor shows the rate it assumes.
void setEditorSampleRate(Editor& editor, double sampleRate);
void setEditorScale(Editor& editor, double scale);
void setEditorSize(Editor& editor, std::uint32_t width, std::uint32_t height);
void showEditor(Editor& editor, bool visible);
// Linux: the host's run loop calls this from a ~30 Hz timer and when
// editorConnectionFd is readable: it handles the window's events, reads the
// values and redraws only if something changed. Windows: the child window runs
// its own timer from the host's message loop; this may be called and does the
// same.
void idleEditor(Editor& editor);
// The X11 connection's fd, -1 where there is none.
int editorConnectionFd(const Editor& editor);
// The editor's own child window: an X11 Window id or an HWND.
std::uintptr_t editorWindow(const Editor& editor);

// What one frame shows; the offscreen renderer every window uses.
struct EditorPicture {
    float values[4];      // 0..1, in parameter order
    double sampleRate;    // the rate the curve is drawn at
    bool sampleRateKnown; // false: sampleRate is the one assumed, and the picture says so
    std::uint32_t width, height;
    double scale;
    int activeBand; // -1 none
};
// Pixels 0xAARRGGBB, rows top-down, width*height.
void renderEditor(const EditorPicture& picture, std::uint32_t* pixels);

} // namespace ostrelline::editor

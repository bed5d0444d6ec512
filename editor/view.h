// The part of an open editor that every window layer shares: its size, the
// rate, the pointer, the pixels of the last frame and what they show. A window
// layer feeds it events and puts its pixels on the screen; nothing here knows
// a window system.
#pragma once

#include "editor/editor.h"
#include "editor/gestures.h"

#include <vector>

namespace ostrelline::editor {

struct EditorView {
    EditorHost* host = nullptr;
    std::uint32_t width = kDefaultWidth, height = kDefaultHeight;
    double scale = 1.0;
    double hostRate = 0.0; // 0: none given
    PointerState pointer;
    std::vector<std::uint32_t> pixels;
    EditorPicture shown{};
    bool drawn = false;
    SplitFrequencies splits{}; // for hit-testing, at splitsRate
    double splitsRate = 0.0;
};

// Every call below answers, whatever fails inside: the window layers call
// them from the host's run loop and window messages. false: the memory for
// that size was refused, and the view keeps the size it had (none, at first).
bool initView(EditorView& view, EditorHost& host, std::uint32_t width, std::uint32_t height,
              double scale) noexcept;
// What the editor would show now, from the host's values.
EditorPicture currentPicture(EditorView& view);
// Draws a new frame if what it would show differs from the last; true if it did.
bool refreshView(EditorView& view) noexcept;
bool resizeView(EditorView& view, std::uint32_t width, std::uint32_t height) noexcept;

void viewPressed(EditorView& view, double x, double y, bool doubleClick) noexcept;
void viewMoved(EditorView& view, double x, double y, bool fine) noexcept;
void viewReleased(EditorView& view) noexcept;
void viewWheel(EditorView& view, double x, double y, int steps, bool fine) noexcept;

// Each window layer's own record holds a view.
EditorView& editorView(Editor& editor);

} // namespace ostrelline::editor

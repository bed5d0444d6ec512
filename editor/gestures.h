// What the pointer does to the parameters: the editor's whole model of
// interaction, free of any window system, so a test can drive it directly.
// Every change goes through the host's begin, perform and end, one gesture
// per drag, wheel notch or double-click.
#pragma once

#include "editor/editor.h"
#include "editor/layout.h"

namespace ostrelline::editor {

// A full drag across the plot's height moves a value over its whole range;
// the fine modifier (Shift or Ctrl) makes each step a tenth of that.
inline constexpr double kFineFactor = 0.1;
inline constexpr double kWheelStep = 0.02;
// Two presses within this time and distance are a double-click where the
// window system does not say so itself.
inline constexpr unsigned long kDoubleClickMilliseconds = 400;
inline constexpr double kDoubleClickDistance = 4.0;

struct PointerState {
    int dragging = -1; // the band of the gesture under way
    double lastY = 0.0;
    double dragValue = 0.0; // unclamped, so a drag past an end comes back where it left
    int hover = -1;
    unsigned long lastPressTime = 0;
    double lastPressX = -1e9, lastPressY = -1e9;
};

// Where the pointer is and what the picture shows there.
struct PointerContext {
    EditorHost& host;
    const EditorLayout& layout;
    const SplitFrequencies& splits;
    double sampleRate;
};

bool isDoubleClick(PointerState& state, unsigned long time, double x, double y);
void pointerPressed(PointerState& state, const PointerContext& context, double x, double y, bool doubleClick);
void pointerMoved(PointerState& state, const PointerContext& context, double x, double y, bool fine);
void pointerReleased(PointerState& state, const PointerContext& context);
// steps > 0 raises the value under the pointer.
void wheelTurned(PointerState& state, const PointerContext& context, double x, double y, int steps, bool fine);
// The band drawn highlighted: the one being dragged, else the one under the pointer.
int activeBand(const PointerState& state);

} // namespace ostrelline::editor

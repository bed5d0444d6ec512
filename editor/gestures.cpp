#include "editor/gestures.h"

#include "core/parameters.h"

#include <algorithm>
#include <cmath>

namespace ostrelline::editor {

namespace {

float clampedValue(double value)
{
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

double currentValue(EditorHost& host, int band)
{
    const float v = host.parameterValue(band);
    return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : core::kNeutralValue;
}

} // namespace

bool isDoubleClick(PointerState& state, unsigned long time, double x, double y)
{
    const bool twice = time - state.lastPressTime <= kDoubleClickMilliseconds
                       && std::fabs(x - state.lastPressX) <= kDoubleClickDistance
                       && std::fabs(y - state.lastPressY) <= kDoubleClickDistance;
    // A third press starts a new pair.
    state.lastPressTime = time;
    state.lastPressX = twice ? -1e9 : x;
    state.lastPressY = twice ? -1e9 : y;
    return twice;
}

void pointerPressed(PointerState& state, const PointerContext& context, double x, double y, bool doubleClick)
{
    if (state.dragging >= 0)
        pointerReleased(state, context);
    const int band = bandAt(context.layout, context.splits, context.sampleRate, x, y);
    state.hover = band;
    if (band < 0)
        return;
    context.host.beginEdit(band);
    if (doubleClick) {
        context.host.performEdit(band, core::kNeutralValue);
        context.host.endEdit(band);
        return;
    }
    state.dragging = band;
    state.lastY = y;
    state.dragValue = currentValue(context.host, band);
}

void pointerMoved(PointerState& state, const PointerContext& context, double x, double y, bool fine)
{
    if (state.dragging < 0) {
        state.hover = bandAt(context.layout, context.splits, context.sampleRate, x, y);
        return;
    }
    const double height = context.layout.plot.y1 - context.layout.plot.y0;
    if (!(height > 0.0) || y == state.lastY)
        return;
    const double before = clampedValue(state.dragValue);
    state.dragValue += (state.lastY - y) / height * (fine ? kFineFactor : 1.0);
    state.lastY = y;
    if (clampedValue(state.dragValue) != before)
        context.host.performEdit(state.dragging, clampedValue(state.dragValue));
}

void pointerReleased(PointerState& state, const PointerContext& context)
{
    if (state.dragging < 0)
        return;
    context.host.endEdit(state.dragging);
    state.dragging = -1;
}

void wheelTurned(PointerState& state, const PointerContext& context, double x, double y, int steps, bool fine)
{
    const int band =
        state.dragging >= 0 ? state.dragging : bandAt(context.layout, context.splits, context.sampleRate, x, y);
    if (band < 0 || steps == 0)
        return;
    const double value = currentValue(context.host, band) + steps * kWheelStep * (fine ? kFineFactor : 1.0);
    if (state.dragging >= 0) {
        // Within a drag the wheel moves the same gesture on.
        state.dragValue = std::clamp(value, 0.0, 1.0);
        context.host.performEdit(band, clampedValue(value));
        return;
    }
    context.host.beginEdit(band);
    context.host.performEdit(band, clampedValue(value));
    context.host.endEdit(band);
}

int activeBand(const PointerState& state)
{
    return state.dragging >= 0 ? state.dragging : state.hover;
}

} // namespace ostrelline::editor

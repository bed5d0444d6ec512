// What a check of an editor's window holds it to: the offscreen renderer's
// pixels for a state (no pointer over it), a user's drag on a band's
// control, and the one gesture a host must get from it.
#pragma once

#include "host_window.h"

#include "editor/editor.h"
#include "editor/layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_window {

inline std::vector<std::uint32_t> renderedEditor(const float (&values)[4], double rate, bool rateKnown,
                                                 std::uint32_t width, std::uint32_t height, double scale)
{
    ostrelline::editor::EditorPicture picture{};
    std::memcpy(picture.values, values, sizeof values);
    picture.sampleRate = rate;
    picture.sampleRateKnown = rateKnown;
    picture.width = width;
    picture.height = height;
    picture.scale = scale;
    picture.activeBand = -1;
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    ostrelline::editor::renderEditor(picture, pixels.data());
    return pixels;
}

// A drag from the middle of one band's control, `pixels` down (negative: up),
// in eight steps with a turn of the loops after the press and each step.
template <class Turn>
void dragControl(HostWindow& window, int band, int pixels, Turn turn)
{
    const ostrelline::editor::EditorLayout layout =
        ostrelline::editor::editorLayout(ostrelline::editor::kDefaultWidth, ostrelline::editor::kDefaultHeight);
    const ostrelline::editor::Rect& box = layout.controls[band];
    const int x = static_cast<int>((box.x0 + box.x1) / 2), y = static_cast<int>((box.y0 + box.y1) / 2);
    window.press(x, y);
    turn();
    for (int step = 1; step <= 8; ++step) {
        window.moveTo(x, y + pixels * step / 8);
        turn();
    }
    window.release(x, y + pixels);
}

// What a host got for one parameter, in the order it got it.
struct GestureStep {
    enum Kind { kBegin, kValue, kEnd } kind;
    double value;
};

// One gesture: its begin, values moving one way from `from` (direction +1 or
// -1), its end; `last` is its last value.
inline ::testing::AssertionResult isOneGesture(const std::vector<GestureStep>& steps, double from, int direction,
                                               double& last)
{
    last = from;
    if (steps.size() < 3 || steps.front().kind != GestureStep::kBegin || steps.back().kind != GestureStep::kEnd)
        return ::testing::AssertionFailure() << steps.size() << " steps without a begin and an end around them";
    for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
        if (steps[i].kind != GestureStep::kValue)
            return ::testing::AssertionFailure() << "step " << i << " is no value";
        if ((steps[i].value - last) * direction < 0.0)
            return ::testing::AssertionFailure()
                   << "step " << i << " goes back: " << steps[i].value << " after " << last;
        last = steps[i].value;
    }
    if ((last - from) * direction <= 0.0)
        return ::testing::AssertionFailure() << "the value never moved from " << from;
    return ::testing::AssertionSuccess();
}

} // namespace testing_window

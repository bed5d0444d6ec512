#include "editor/layout.h"

#include "editor/editor.h"
#include "engine/portable_math.h"

#include <algorithm>
#include <cmath>

namespace ostrelline::editor {

namespace {

// At the default size, in its pixels: the plot leaves room on the left for
// the dB scale and below for the frequencies; the four controls share the
// bottom row, the lowest band on the left as on the plot.
constexpr Rect kPlot = {44.0, 34.0, 628.0, 236.0};
constexpr double kControlsTop = 262.0, kControlsBottom = 350.0;
constexpr double kControlsLeft = 12.0, kControlsRight = 628.0, kControlsGap = 8.0;

Rect scaled(const Rect& r, double ux, double uy)
{
    return {r.x0 * ux, r.y0 * uy, r.x1 * ux, r.y1 * uy};
}

} // namespace

bool usableSampleRate(double sampleRate)
{
    return std::isfinite(sampleRate) && sampleRate >= 1000.0 && sampleRate <= 768000.0;
}

EditorLayout editorLayout(std::uint32_t width, std::uint32_t height)
{
    EditorLayout layout{};
    layout.unitX = static_cast<double>(width) / kDefaultWidth;
    layout.unitY = static_cast<double>(height) / kDefaultHeight;
    layout.unit = std::min(layout.unitX, layout.unitY);
    layout.plot = scaled(kPlot, layout.unitX, layout.unitY);
    const double boxWidth = (kControlsRight - kControlsLeft - 3.0 * kControlsGap) / 4.0;
    for (int band = 0; band < 4; ++band) {
        const int slot = 3 - band; // Bass (index 3) on the left
        const double x0 = kControlsLeft + slot * (boxWidth + kControlsGap);
        layout.controls[band] = scaled({x0, kControlsTop, x0 + boxWidth, kControlsBottom}, layout.unitX, layout.unitY);
    }
    layout.titleBaseline = 22.0 * layout.unitY;
    return layout;
}

double frequencyX(const EditorLayout& layout, double frequency, double sampleRate)
{
    const double low = portableLog(kLowestResponseFrequency), high = portableLog(sampleRate / 2.0);
    const double t = (portableLog(frequency) - low) / (high - low);
    return layout.plot.x0 + t * (layout.plot.x1 - layout.plot.x0);
}

double dbY(const EditorLayout& layout, double db)
{
    return layout.plot.y0 + (kTopDb - db) / (kTopDb - kBottomDb) * (layout.plot.y1 - layout.plot.y0);
}

int bandAt(const EditorLayout& layout, const SplitFrequencies& splits, double sampleRate, double x, double y)
{
    for (int band = 0; band < 4; ++band)
        if (layout.controls[band].contains(x, y))
            return band;
    if (!layout.plot.contains(x, y))
        return -1;
    if (x >= frequencyX(layout, splits.upper, sampleRate))
        return 0;
    if (x >= frequencyX(layout, splits.middle, sampleRate))
        return 1;
    if (x >= frequencyX(layout, splits.lower, sampleRate))
        return 2;
    return 3;
}

} // namespace ostrelline::editor

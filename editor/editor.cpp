// What every platform's editor does alike; the window layers hold the rest.
#include "editor/editor.h"

#include "editor/view.h"

#include <algorithm>
#include <cmath>

namespace ostrelline::editor {

void constrainEditorSize(double scale, std::uint32_t& width, std::uint32_t& height)
{
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    const double baseW = kDefaultWidth * scale, baseH = kDefaultHeight * scale;
    // The factor whose size lies nearest the one asked for, as a point in
    // the plane of widths and heights.
    double factor = (width * baseW + height * baseH) / (baseW * baseW + baseH * baseH);
    factor = std::clamp(std::isfinite(factor) ? factor : 1.0, 0.75, 3.0);
    // The height from the rounded width, so that a size given back is kept.
    const double w = static_cast<double>(std::lround(baseW * factor));
    width = static_cast<std::uint32_t>(w);
    height = static_cast<std::uint32_t>(std::lround(w * baseH / baseW));
}

void rescaleEditorSize(double oldScale, double newScale, std::uint32_t& width, std::uint32_t& height)
{
    const double zoom = width / (kDefaultWidth * oldScale);
    width = static_cast<std::uint32_t>(std::lround(kDefaultWidth * newScale * zoom));
    height = static_cast<std::uint32_t>(std::lround(kDefaultHeight * newScale * zoom));
    constrainEditorSize(newScale, width, height);
}

void setEditorSampleRate(Editor& editor, double sampleRate)
{
    editorView(editor).hostRate = sampleRate;
}

void setEditorScale(Editor& editor, double scale)
{
    if (std::isfinite(scale) && scale > 0.0)
        editorView(editor).scale = scale;
}

} // namespace ostrelline::editor

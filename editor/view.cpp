#include "editor/view.h"

#include "core/block_setup.h"
#include "engine/coefficients.h"
#include "engine/float_environment.h"
#include "editor/layout.h"

#include <cmath>
#include <cstring>

namespace ostrelline::editor {

namespace {

double drawingRate(const EditorView& view)
{
    return usableSampleRate(view.hostRate) ? view.hostRate : core::kFallbackSampleRate;
}

bool samePicture(const EditorPicture& a, const EditorPicture& b)
{
    // Bit patterns, so a NaN the host holds does not redraw every tick.
    return std::memcmp(a.values, b.values, sizeof a.values) == 0 && a.sampleRate == b.sampleRate
           && a.sampleRateKnown == b.sampleRateKnown && a.width == b.width && a.height == b.height && a.scale == b.scale
           && a.activeBand == b.activeBand;
}

template <typename Action>
void withContext(EditorView& view, Action action)
{
    const double rate = drawingRate(view);
    if (view.splitsRate != rate) {
        FloatEnvironmentScope environment;
        // The splits follow the rate alone.
        view.splits = splitFrequencies(computeCoefficients(rate, 0.5f, 0.5f, 0.5f, 0.5f), rate);
        view.splitsRate = rate;
    }
    const EditorLayout layout = editorLayout(view.width, view.height);
    const PointerContext context{*view.host, layout, view.splits, rate};
    action(context);
}

} // namespace

void initView(EditorView& view, EditorHost& host, std::uint32_t width, std::uint32_t height, double scale)
{
    view.host = &host;
    view.scale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    resizeView(view, width, height);
}

EditorPicture currentPicture(EditorView& view)
{
    EditorPicture picture{};
    for (int band = 0; band < 4; ++band)
        picture.values[band] = view.host->parameterValue(band);
    picture.sampleRateKnown = usableSampleRate(view.hostRate);
    picture.sampleRate = drawingRate(view);
    picture.width = view.width;
    picture.height = view.height;
    picture.scale = view.scale;
    picture.activeBand = activeBand(view.pointer);
    return picture;
}

bool refreshView(EditorView& view)
{
    const EditorPicture picture = currentPicture(view);
    if (view.drawn && samePicture(picture, view.shown))
        return false;
    renderEditor(picture, view.pixels.data());
    view.shown = picture;
    view.drawn = true;
    return true;
}

void resizeView(EditorView& view, std::uint32_t width, std::uint32_t height)
{
    view.width = width == 0 ? 1 : width;
    view.height = height == 0 ? 1 : height;
    view.pixels.assign(static_cast<std::size_t>(view.width) * view.height, 0xff000000u);
    view.drawn = false;
}

void viewPressed(EditorView& view, double x, double y, bool doubleClick)
{
    withContext(view, [&](const PointerContext& c) { pointerPressed(view.pointer, c, x, y, doubleClick); });
}

void viewMoved(EditorView& view, double x, double y, bool fine)
{
    withContext(view, [&](const PointerContext& c) { pointerMoved(view.pointer, c, x, y, fine); });
}

void viewReleased(EditorView& view)
{
    withContext(view, [&](const PointerContext& c) { pointerReleased(view.pointer, c); });
}

void viewWheel(EditorView& view, double x, double y, int steps, bool fine)
{
    withContext(view, [&](const PointerContext& c) { wheelTurned(view.pointer, c, x, y, steps, fine); });
}

} // namespace ostrelline::editor

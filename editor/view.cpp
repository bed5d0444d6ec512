#include "editor/view.h"

#include "core/block_setup.h"
#include "engine/coefficients.h"
#include "engine/float_environment.h"
#include "editor/layout.h"

#include <cmath>
#include <cstring>
#include <vector>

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

// The editor runs on the host's own thread, from its run loop and its
// window's messages: whatever fails in an event (a failed allocation in the
// format's edit queue, say) costs that event, never the host. A gesture that
// lost its end gets one from the next release or from the editor's close.
template <typename Action>
void withContext(EditorView& view, Action action) noexcept
{
    try {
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
    } catch (...) {
    }
}

} // namespace

bool initView(EditorView& view, EditorHost& host, std::uint32_t width, std::uint32_t height, double scale) noexcept
{
    view.host = &host;
    view.scale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    return resizeView(view, width, height);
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

// A frame that cannot be drawn (its memory refused) leaves the last one up,
// and the next tick tries again.
bool refreshView(EditorView& view) noexcept
{
    try {
        const EditorPicture picture = currentPicture(view);
        if (view.drawn && samePicture(picture, view.shown))
            return false;
        if (view.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height)
            return false;
        renderEditor(picture, view.pixels.data());
        view.shown = picture;
        view.drawn = true;
        return true;
    } catch (...) {
        return false;
    }
}

bool resizeView(EditorView& view, std::uint32_t width, std::uint32_t height) noexcept
{
    width = width == 0 ? 1 : width;
    height = height == 0 ? 1 : height;
    try {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xff000000u);
        view.pixels.swap(pixels);
    } catch (...) {
        return false; // the size it had, with its pixels
    }
    view.width = width;
    view.height = height;
    view.drawn = false;
    return true;
}

void viewPressed(EditorView& view, double x, double y, bool doubleClick) noexcept
{
    withContext(view, [&](const PointerContext& c) { pointerPressed(view.pointer, c, x, y, doubleClick); });
}

void viewMoved(EditorView& view, double x, double y, bool fine) noexcept
{
    withContext(view, [&](const PointerContext& c) { pointerMoved(view.pointer, c, x, y, fine); });
}

void viewReleased(EditorView& view) noexcept
{
    withContext(view, [&](const PointerContext& c) { pointerReleased(view.pointer, c); });
}

void viewWheel(EditorView& view, double x, double y, int steps, bool fine) noexcept
{
    withContext(view, [&](const PointerContext& c) { wheelTurned(view.pointer, c, x, y, steps, fine); });
}

} // namespace ostrelline::editor

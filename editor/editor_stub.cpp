// A first stand-in so the formats can build against the editor's interface
// while the renderer and the window layers arrive: it draws a plain panel and
// opens no window.
#include "editor/editor.h"

#include <algorithm>
#include <cmath>

namespace ostrelline::editor {

void constrainEditorSize(double scale, std::uint32_t& width, std::uint32_t& height)
{
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    const double baseW = kDefaultWidth * scale, baseH = kDefaultHeight * scale;
    double factor = std::min(width / baseW, height / baseH);
    factor = std::clamp(factor, 0.75, 3.0);
    width = static_cast<std::uint32_t>(std::lround(baseW * factor));
    height = static_cast<std::uint32_t>(std::lround(baseH * factor));
}

Editor* openEditor(EditorHost&, std::uintptr_t, std::uint32_t, std::uint32_t, double)
{
    return nullptr;
}
void closeEditor(Editor*) {}
void setEditorSampleRate(Editor&, double) {}
void setEditorScale(Editor&, double) {}
void setEditorSize(Editor&, std::uint32_t, std::uint32_t) {}
void showEditor(Editor&, bool) {}
void idleEditor(Editor&) {}
int editorConnectionFd(const Editor&)
{
    return -1;
}

void renderEditor(const EditorPicture& picture, std::uint32_t* pixels)
{
    std::fill(pixels, pixels + std::size_t(picture.width) * picture.height, 0xff202428u);
}

} // namespace ostrelline::editor

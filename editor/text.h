// Text in the editor's one font, drawn with stb_truetype's rasteriser from
// the font the build embeds.
#pragma once

#include "editor/canvas.h"

namespace ostrelline::editor {

enum class Align { left, centre, right };

// Width in pixels of text at a pixel height (the font's ascent to descent).
double textWidth(const char* text, double pixelHeight);
// baseline is the y of the text's baseline; x is its left end, centre or
// right end as align says.
void drawText(Canvas& canvas, const char* text, double x, double baseline, double pixelHeight, std::uint32_t colour,
              Align align = Align::left);

} // namespace ostrelline::editor

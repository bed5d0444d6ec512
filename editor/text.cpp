#include "editor/text.h"

#include "editor/embedded_font.h"

#include <cmath>
#include <vector>

// The rasteriser works in float and uses only sqrt, floor and ceil on the way
// from outline to coverage, which every C library gets exactly right; the
// functions that differ (pow, cos, acos) serve only its distance fields.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace ostrelline::editor {

namespace {

// Read once on first use; the font data never changes.
struct Font {
    stbtt_fontinfo info;
    bool usable;
};

Font loadFont()
{
    Font font{};
    font.usable = stbtt_InitFont(&font.info, kEmbeddedFont, stbtt_GetFontOffsetForIndex(kEmbeddedFont, 0)) != 0;
    return font;
}

// At namespace scope: a function-local static would cost each load of a
// Windows plug-in its guard's lock.
Font gFont = loadFont();

} // namespace

double textWidth(const char* text, double pixelHeight)
{
    if (!gFont.usable)
        return 0.0;
    const float scale = stbtt_ScaleForPixelHeight(&gFont.info, static_cast<float>(pixelHeight));
    double width = 0.0;
    for (const char* c = text; *c != '\0'; ++c) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&gFont.info, static_cast<unsigned char>(*c), &advance, &bearing);
        width += advance * static_cast<double>(scale);
        if (c[1] != '\0')
            width += scale
                     * static_cast<double>(stbtt_GetCodepointKernAdvance(&gFont.info, static_cast<unsigned char>(c[0]),
                                                                         static_cast<unsigned char>(c[1])));
    }
    return width;
}

void drawText(Canvas& canvas, const char* text, double x, double baseline, double pixelHeight, std::uint32_t colour,
              Align align)
{
    if (!gFont.usable)
        return;
    if (align != Align::left) {
        const double width = textWidth(text, pixelHeight);
        x -= align == Align::centre ? width / 2.0 : width;
    }
    const float scale = stbtt_ScaleForPixelHeight(&gFont.info, static_cast<float>(pixelHeight));
    const int baseRow = static_cast<int>(std::floor(baseline + 0.5));
    std::vector<unsigned char> glyph;
    double pen = x;
    for (const char* c = text; *c != '\0'; ++c) {
        const int codepoint = static_cast<unsigned char>(*c);
        const int column = static_cast<int>(std::floor(pen));
        const float shift = static_cast<float>(pen - column);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBoxSubpixel(&gFont.info, codepoint, scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        if (w > 0 && h > 0) {
            glyph.assign(static_cast<std::size_t>(w) * h, 0);
            stbtt_MakeCodepointBitmapSubpixel(&gFont.info, glyph.data(), w, h, w, scale, scale, shift, 0.0f, codepoint);
            for (int gy = 0; gy < h; ++gy)
                for (int gx = 0; gx < w; ++gx)
                    blendPixel(canvas, column + x0 + gx, baseRow + y0 + gy, colour,
                               glyph[static_cast<std::size_t>(gy) * w + gx] / 255.0);
        }
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&gFont.info, codepoint, &advance, &bearing);
        pen += advance * static_cast<double>(scale);
        if (c[1] != '\0')
            pen += scale
                   * static_cast<double>(
                       stbtt_GetCodepointKernAdvance(&gFont.info, codepoint, static_cast<unsigned char>(c[1])));
    }
}

} // namespace ostrelline::editor

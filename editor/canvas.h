// A pixel buffer and the few drawing operations the editor needs, written
// with nothing but IEEE arithmetic on doubles and integers, so that every
// target draws the same bytes. Coverage is exact area for rectangles and a
// distance ramp one pixel wide for strokes; both become an 8-bit alpha before
// blending, in integers.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrelline::editor {

struct Canvas {
    std::uint32_t* pixels; // 0xAARRGGBB, rows top-down
    int width, height;
};

struct Point {
    double x, y;
};

// coverage in 0..1 scales the colour's own alpha.
void blendPixel(Canvas& canvas, int x, int y, std::uint32_t colour, double coverage);
void fillCanvas(Canvas& canvas, std::uint32_t colour);
// Edges may fall inside pixels; the part of each pixel inside is what blends.
void fillRect(Canvas& canvas, double x0, double y0, double x1, double y1, std::uint32_t colour);
// A frame of the given thickness inside the rectangle.
void strokeRect(Canvas& canvas, double x0, double y0, double x1, double y1, double thickness, std::uint32_t colour);
// A line through the points, width thick; joins do not blend twice.
void strokePolyline(Canvas& canvas, const std::vector<Point>& points, double width, std::uint32_t colour);
// Between y = top[i] and y = base under the polyline given by one y per
// column centre, from column x0; the edge at top[i] is anti-aliased.
void fillUnder(Canvas& canvas, int x0, const std::vector<double>& top, double base, std::uint32_t colour);

} // namespace ostrelline::editor

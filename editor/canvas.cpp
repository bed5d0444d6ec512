#include "editor/canvas.h"

#include <algorithm>
#include <cmath>

namespace ostrelline::editor {

namespace {

std::uint32_t channel(std::uint32_t colour, int shift)
{
    return (colour >> shift) & 0xffu;
}

double overlap(double a0, double a1, double b0, double b1)
{
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

double segmentDistance(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

void blendPixel(Canvas& canvas, int x, int y, std::uint32_t colour, double coverage)
{
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height || !(coverage > 0.0))
        return;
    const std::uint32_t alpha =
        static_cast<std::uint32_t>(std::lround(std::min(coverage, 1.0) * static_cast<double>(channel(colour, 24))));
    if (alpha == 0)
        return;
    std::uint32_t& dst = canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x];
    std::uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t mixed = (channel(colour, shift) * alpha + channel(dst, shift) * (255 - alpha) + 127) / 255;
        out |= mixed << shift;
    }
    dst = out;
}

void fillCanvas(Canvas& canvas, std::uint32_t colour)
{
    std::fill(canvas.pixels, canvas.pixels + static_cast<std::size_t>(canvas.width) * canvas.height, colour);
}

void fillRect(Canvas& canvas, double x0, double y0, double x1, double y1, std::uint32_t colour)
{
    const int left = std::max(0, static_cast<int>(std::floor(x0)));
    const int right = std::min(canvas.width, static_cast<int>(std::ceil(x1)));
    const int top = std::max(0, static_cast<int>(std::floor(y0)));
    const int bottom = std::min(canvas.height, static_cast<int>(std::ceil(y1)));
    for (int y = top; y < bottom; ++y) {
        const double cy = overlap(y, y + 1.0, y0, y1);
        for (int x = left; x < right; ++x)
            blendPixel(canvas, x, y, colour, cy * overlap(x, x + 1.0, x0, x1));
    }
}

void strokeRect(Canvas& canvas, double x0, double y0, double x1, double y1, double thickness, std::uint32_t colour)
{
    fillRect(canvas, x0, y0, x1, y0 + thickness, colour);
    fillRect(canvas, x0, y1 - thickness, x1, y1, colour);
    fillRect(canvas, x0, y0 + thickness, x0 + thickness, y1 - thickness, colour);
    fillRect(canvas, x1 - thickness, y0 + thickness, x1, y1 - thickness, colour);
}

void strokePolyline(Canvas& canvas, const std::vector<Point>& points, double width, std::uint32_t colour)
{
    if (points.size() < 2)
        return;
    const double reach = width / 2.0 + 1.0;
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const Point& p : points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const int left = std::max(0, static_cast<int>(std::floor(minX - reach)));
    const int right = std::min(canvas.width, static_cast<int>(std::ceil(maxX + reach)));
    const int top = std::max(0, static_cast<int>(std::floor(minY - reach)));
    const int bottom = std::min(canvas.height, static_cast<int>(std::ceil(maxY + reach)));
    if (left >= right || top >= bottom)
        return;
    // The strongest coverage any segment gives a pixel, blended once.
    const int spanW = right - left;
    std::vector<double> coverage(static_cast<std::size_t>(spanW) * (bottom - top), 0.0);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point a = points[i - 1], b = points[i];
        const int sx0 = std::max(left, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
        const int sx1 = std::min(right, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
        const int sy0 = std::max(top, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
        const int sy1 = std::min(bottom, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
        for (int y = sy0; y < sy1; ++y)
            for (int x = sx0; x < sx1; ++x) {
                const double d = segmentDistance({x + 0.5, y + 0.5}, a, b);
                const double c = std::clamp(width / 2.0 + 0.5 - d, 0.0, 1.0);
                double& cell = coverage[static_cast<std::size_t>(y - top) * spanW + (x - left)];
                cell = std::max(cell, c);
            }
    }
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            blendPixel(canvas, x, y, colour, coverage[static_cast<std::size_t>(y - top) * spanW + (x - left)]);
}

void fillUnder(Canvas& canvas, int x0, const std::vector<double>& top, double base, std::uint32_t colour)
{
    for (std::size_t i = 0; i < top.size(); ++i) {
        const int x = x0 + static_cast<int>(i);
        const double a = std::min(top[i], base), b = std::max(top[i], base);
        const int first = std::max(0, static_cast<int>(std::floor(a)));
        const int last = std::min(canvas.height, static_cast<int>(std::ceil(b)));
        for (int y = first; y < last; ++y)
            blendPixel(canvas, x, y, colour, overlap(y, y + 1.0, a, b));
    }
}

} // namespace ostrelline::editor

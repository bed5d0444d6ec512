#include "tools/plot.h"

#include "tools/error.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ostrelline::tool {

namespace {

struct Colour {
    double r, g, b;
};

// Distinguishable on white and for the common kinds of colour blindness.
constexpr Colour kPalette[] = {
    {0.00, 0.45, 0.70}, {0.84, 0.37, 0.00}, {0.00, 0.62, 0.45}, {0.80, 0.47, 0.65},
    {0.34, 0.71, 0.91}, {0.90, 0.62, 0.00}, {0.35, 0.35, 0.35}, {0.60, 0.20, 0.20},
};

constexpr double kMarginLeft = 72, kMarginRight = 28, kMarginTop = 52, kMarginBottom = 58;
constexpr double kLegendRow = 20;
constexpr double kSmallestSpanDb = 12;
// A magnitude floor for curves that reach true zero (printed as -400 dB).
constexpr double kLowestDrawnDb = -200;

bool writeAll(int descriptor, const unsigned char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = write(descriptor, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

cairo_status_t toDescriptor(void* closure, const unsigned char* data, unsigned int length)
{
    return writeAll(*static_cast<int*>(closure), data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

std::string frequencyLabel(double f)
{
    char text[16];
    if (f >= 1000)
        std::snprintf(text, sizeof text, "%gk", f / 1000);
    else
        std::snprintf(text, sizeof text, "%g", f);
    return text;
}

double niceStep(double span)
{
    for (double step : {1.0, 2.0, 3.0, 5.0, 6.0, 10.0, 12.0, 20.0, 24.0, 30.0, 50.0, 60.0})
        if (span / step <= 10)
            return step;
    return 100.0;
}

struct Axes {
    double left, right, top, bottom;
    double logLow, logHigh, dbLow, dbHigh;
    double x(double f) const { return left + (std::log10(f) - logLow) / (logHigh - logLow) * (right - left); }
    double y(double db) const { return bottom - (db - dbLow) / (dbHigh - dbLow) * (bottom - top); }
};

// alignX 0, 0.5, 1: x is the text's left end, middle, right end; alignY 0,
// 0.5, 1: y is its top, middle, bottom.
void text(cairo_t* cr, const std::string& s, double x, double y, double alignX, double alignY)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_advance * alignX, y - extents.y_bearing - extents.height * alignY);
    cairo_show_text(cr, s.c_str());
}

void draw(cairo_t* cr, const ResponsePlot& plot)
{
    const double legendHeight = plot.legend ? kLegendRow * static_cast<double>(plot.curves.size()) + 6 : 0;
    Axes a{};
    a.left = kMarginLeft;
    a.right = plot.width - kMarginRight;
    a.top = kMarginTop;
    a.bottom = plot.height - kMarginBottom - legendHeight;
    a.logLow = std::log10(plot.frequencies.front());
    a.logHigh = std::log10(plot.frequencies.back());

    double low = 0, high = 0;
    for (const Curve& curve : plot.curves)
        for (double db : curve.magnitudeDb) {
            low = std::min(low, std::max(db, kLowestDrawnDb));
            high = std::max(high, db);
        }
    if (high - low < kSmallestSpanDb) {
        const double middle = std::round((high + low) / 2);
        low = std::min(low, middle - kSmallestSpanDb / 2);
        high = std::max(high, middle + kSmallestSpanDb / 2);
    }
    const double step = niceStep(high - low + 2);
    a.dbLow = std::floor((low - 1) / step) * step;
    a.dbHigh = std::ceil((high + 1) / step) * step;

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // Grid: every 1-9 x 10^n Hz, the 1, 2 and 5 ones stronger and labelled;
    // every dB step, 0 dB strongest.
    cairo_set_font_size(cr, 12);
    cairo_set_line_width(cr, 1);
    for (double decade = 1; decade <= 1e6; decade *= 10) {
        for (int m = 1; m <= 9; ++m) {
            const double f = m * decade;
            if (f < plot.frequencies.front() * 0.999 || f > plot.frequencies.back() * 1.001)
                continue;
            const bool major = m == 1 || m == 2 || m == 5;
            const double grey = major ? 0.80 : 0.92;
            cairo_set_source_rgb(cr, grey, grey, grey);
            const double x = std::round(a.x(f)) + 0.5;
            cairo_move_to(cr, x, a.top);
            cairo_line_to(cr, x, a.bottom);
            cairo_stroke(cr);
            if (major) {
                cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
                text(cr, frequencyLabel(f), x, a.bottom + 6, 0.5, 0);
            }
        }
    }
    for (double db = a.dbLow; db <= a.dbHigh + step / 2; db += step) {
        const double grey = std::fabs(db) < step / 2 ? 0.45 : 0.80;
        cairo_set_source_rgb(cr, grey, grey, grey);
        const double y = std::round(a.y(db)) + 0.5;
        cairo_move_to(cr, a.left, y);
        cairo_line_to(cr, a.right, y);
        cairo_stroke(cr);
        char label[16];
        std::snprintf(label, sizeof label, db > 0 ? "+%g" : "%g", db == 0 ? 0.0 : db);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, label, a.left - 8, y, 1, 0.5);
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, a.left + 0.5, a.top + 0.5, a.right - a.left, a.bottom - a.top);
    cairo_stroke(cr);

    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, "Frequency (Hz)", (a.left + a.right) / 2, a.bottom + 26, 0.5, 0);
    cairo_save(cr);
    cairo_translate(cr, 20, (a.top + a.bottom) / 2);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, "Magnitude (dB)", 0, 0, 0.5, 0.5);
    cairo_restore(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);
    text(cr, plot.title, (a.left + a.right) / 2, 18, 0.5, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);

    cairo_save(cr);
    cairo_rectangle(cr, a.left, a.top, a.right - a.left, a.bottom - a.top);
    cairo_clip(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (std::size_t c = 0; c < plot.curves.size(); ++c) {
        const Colour colour = kPalette[c % std::size(kPalette)];
        cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
        const Curve& curve = plot.curves[c];
        for (std::size_t i = 0; i < plot.frequencies.size(); ++i) {
            const double y = a.y(std::max(curve.magnitudeDb[i], a.dbLow - step));
            if (i == 0)
                cairo_move_to(cr, a.x(plot.frequencies[i]), y);
            else
                cairo_line_to(cr, a.x(plot.frequencies[i]), y);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    if (plot.legend) {
        double y = a.bottom + 46;
        for (std::size_t c = 0; c < plot.curves.size(); ++c, y += kLegendRow) {
            const Colour colour = kPalette[c % std::size(kPalette)];
            cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
            cairo_set_line_width(cr, 3);
            cairo_move_to(cr, a.left, y + kLegendRow / 2);
            cairo_line_to(cr, a.left + 28, y + kLegendRow / 2);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            text(cr, plot.curves[c].label, a.left + 36, y + kLegendRow / 2, 0, 0.5);
        }
    }
}

std::string csvField(const std::string& field)
{
    if (field.find_first_of(",\"\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void writeCsv(const ResponsePlot& plot, int descriptor, const std::string& path)
{
    std::string out = "frequency_hz";
    for (const Curve& curve : plot.curves)
        out += "," + csvField(curve.label + " (dB)");
    out += "\n";
    for (std::size_t i = 0; i < plot.frequencies.size(); ++i) {
        char field[40];
        std::snprintf(field, sizeof field, "%.6f", plot.frequencies[i]);
        out += field;
        for (const Curve& curve : plot.curves) {
            std::snprintf(field, sizeof field, ",%.6f", curve.magnitudeDb[i]);
            out += field;
        }
        out += "\n";
    }
    if (!writeAll(descriptor, reinterpret_cast<const unsigned char*>(out.data()), out.size()))
        throw ToolError(path, std::string("cannot write: ") + std::strerror(errno));
}

} // namespace

PlotFormat plotFormatFor(const std::string& path)
{
    if (path == "-")
        return PlotFormat::Csv;
    const std::size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png")
        return PlotFormat::Png;
    if (extension == "svg")
        return PlotFormat::Svg;
    if (extension == "csv")
        return PlotFormat::Csv;
    throw ToolError(path, "the output must end in .png, .svg or .csv (or be - for CSV)");
}

void writePlot(const ResponsePlot& plot, PlotFormat format, int descriptor, const std::string& path)
{
    if (format == PlotFormat::Csv) {
        writeCsv(plot, descriptor, path);
        return;
    }
    int fd = descriptor;
    cairo_surface_t* surface = format == PlotFormat::Png
                                   ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, plot.width, plot.height)
                                   : cairo_svg_surface_create_for_stream(toDescriptor, &fd, plot.width, plot.height);
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> owned(surface, cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface);
    draw(cr, plot);
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    cairo_status_t status = drawn;
    if (status == CAIRO_STATUS_SUCCESS) {
        if (format == PlotFormat::Png)
            status = cairo_surface_write_to_png_stream(surface, toDescriptor, &fd);
        else
            cairo_surface_finish(surface);
    }
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    owned.reset();
    // cairo and fontconfig keep their font caches until the process ends;
    // one picture per run needs them no longer, and a leak checker then sees
    // only what this program itself left.
    cairo_debug_reset_static_data();
    FcFini();
    if (status != CAIRO_STATUS_SUCCESS)
        throw ToolError(path, std::string("cannot draw: ") + cairo_status_to_string(status));
}

} // namespace ostrelline::tool

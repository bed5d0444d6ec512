// The editor's one frame, drawn from what it shows and nothing else.
#include "editor/canvas.h"
#include "editor/curve.h"
#include "editor/editor.h"
#include "editor/layout.h"
#include "editor/text.h"

#include "core/parameters.h"
#include "core/value_text.h"
#include "engine/coefficients.h"
#include "engine/float_environment.h"
#include "engine/frequency_response.h"
#include "engine/portable_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrelline::editor {

namespace {

constexpr std::uint32_t kBackground = 0xff1c1f24u;
constexpr std::uint32_t kPlotBackground = 0xff121418u;
constexpr std::uint32_t kGrid = 0xff262b32u;
constexpr std::uint32_t kZeroLine = 0xff3e4650u;
constexpr std::uint32_t kSplitLine = 0xff5d6672u;
constexpr std::uint32_t kText = 0xffdde2e8u;
constexpr std::uint32_t kDimText = 0xff8b949fu;
constexpr std::uint32_t kCurve = 0xff5cc8f5u;
constexpr std::uint32_t kCurveFill = 0x305cc8f5u;
constexpr std::uint32_t kControlBackground = 0xff24282eu;
constexpr std::uint32_t kTrack = 0xff30363eu;
// By parameter index: High, HMid, LMid, Bass.
constexpr std::uint32_t kBandColour[4] = {0xff6cb4f0u, 0xff86c98au, 0xfff0b860u, 0xffe8787au};

std::uint32_t withAlpha(std::uint32_t colour, std::uint32_t alpha)
{
    return (colour & 0x00ffffffu) | (alpha << 24);
}

// A last bit of pow that differs between C libraries (the coefficients' rate
// terms) must not move a pixel: positions are kept to 1/1024 of a pixel and
// levels to 1/4096 dB before anything is drawn.
double quantised(double value, double steps)
{
    return std::nearbyint(value * steps) / steps;
}

// "+3.5 dB", "-24.1 dB", "0.0 dB": tenths, rounded half away from zero.
std::string dbText(double db)
{
    const long tenths = std::lround(quantised(db, 4096.0) * 10.0);
    const long magnitude = tenths < 0 ? -tenths : tenths;
    std::string text = tenths > 0 ? "+" : tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10) + " dB";
    return text;
}

// "44.1 kHz", "48 kHz", "176.4 kHz", "8 kHz", "22.05 kHz": the rate in hertz
// with the trailing zeros of its kilohertz cut.
std::string rateText(double sampleRate)
{
    const long hertz = std::lround(sampleRate);
    std::string text = std::to_string(hertz / 1000);
    long rest = hertz % 1000;
    if (rest != 0) {
        std::string digits = std::to_string(1000 + rest).substr(1);
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text + " kHz";
}

std::string frequencyText(double f)
{
    return f >= 1000.0 ? std::to_string(std::lround(f) / 1000) + "k" : std::to_string(std::lround(f));
}

void drawGrid(Canvas& canvas, const EditorLayout& layout, double sampleRate)
{
    const Rect& p = layout.plot;
    const double line = std::max(1.0, layout.unit);
    const double small = 10.0 * layout.unit;
    for (double db = kBottomDb; db <= kTopDb; db += 6.0) {
        const double y = quantised(dbY(layout, db), 1024.0);
        fillRect(canvas, p.x0, y - line / 2.0, p.x1, y + line / 2.0, db == 0.0 ? kZeroLine : kGrid);
        char label[8];
        std::snprintf(label, sizeof label, "%+d", static_cast<int>(db));
        drawText(canvas, db == 0.0 ? "0" : label, p.x0 - 5.0 * layout.unit, y + small * 0.36, small, kDimText,
                 Align::right);
    }
    const double nyquist = sampleRate / 2.0;
    for (double decade = 10.0; decade < nyquist; decade *= 10.0)
        for (int m = 1; m <= 9; ++m) {
            const double f = decade * m;
            if (f >= nyquist || (decade == 10.0 && m == 1))
                continue;
            const double x = quantised(frequencyX(layout, f, sampleRate), 1024.0);
            fillRect(canvas, x - line / 2.0, p.y0, x + line / 2.0, p.y1, kGrid);
            if (m == 1 || m == 2 || m == 5)
                drawText(canvas, frequencyText(f).c_str(), x, p.y1 + 13.0 * layout.unitY, small, kDimText,
                         Align::centre);
        }
}

void drawSplits(Canvas& canvas, const EditorLayout& layout, const SplitFrequencies& splits, double sampleRate,
                int activeBand)
{
    const Rect& p = layout.plot;
    const double split[3] = {splits.upper, splits.middle, splits.lower};
    double edge[5] = {p.x1, 0.0, 0.0, 0.0, p.x0};
    for (int i = 0; i < 3; ++i)
        edge[i + 1] = quantised(frequencyX(layout, split[i], sampleRate), 1024.0);
    if (activeBand >= 0)
        fillRect(canvas, edge[activeBand + 1], p.y0, edge[activeBand], p.y1, withAlpha(kBandColour[activeBand], 0x22));
    const double line = std::max(1.0, layout.unit);
    const double dash = 4.0 * layout.unit;
    for (int i = 1; i <= 3; ++i)
        for (double y = p.y0; y < p.y1; y += 2.0 * dash)
            fillRect(canvas, edge[i] - line / 2.0, y, edge[i] + line / 2.0, std::min(y + dash, p.y1), kSplitLine);
    const double nameHeight = 12.0 * layout.unit;
    for (int band = 0; band < 4; ++band) {
        const double centre = (edge[band] + edge[band + 1]) / 2.0;
        drawText(canvas, core::kParameters[band].name, centre, p.y0 + 16.0 * layout.unitY, nameHeight,
                 band == activeBand ? kText : withAlpha(kBandColour[band], 0xd0), Align::centre);
    }
}

void drawCurve(Canvas& canvas, const EditorLayout& layout, const std::vector<double>& db)
{
    const Rect& p = layout.plot;
    std::vector<Point> points;
    const double low = dbY(layout, kBottomDb - 3.0), high = dbY(layout, kTopDb + 3.0);
    for (std::size_t i = 0; i < db.size(); ++i) {
        const double x = p.x0 + (p.x1 - p.x0) * static_cast<double>(i) / static_cast<double>(db.size() - 1);
        const double y = std::clamp(dbY(layout, quantised(db[i], 4096.0)), high, low);
        points.push_back({quantised(x, 1024.0), quantised(y, 1024.0)});
    }
    // The fill between the curve and 0 dB, one column at a time from the
    // polyline through the points.
    const int first = static_cast<int>(std::ceil(p.x0)), last = static_cast<int>(std::floor(p.x1));
    std::vector<double> top;
    std::size_t segment = 1;
    for (int x = first; x < last; ++x) {
        const double cx = x + 0.5;
        while (segment + 1 < points.size() && points[segment].x < cx)
            ++segment;
        const Point a = points[segment - 1], b = points[segment];
        const double t = b.x > a.x ? std::clamp((cx - a.x) / (b.x - a.x), 0.0, 1.0) : 0.0;
        top.push_back(a.y + t * (b.y - a.y));
    }
    fillUnder(canvas, first, top, quantised(dbY(layout, 0.0), 1024.0), kCurveFill);
    strokePolyline(canvas, points, std::max(1.0, 2.0 * layout.unit), kCurve);
}

void drawControl(Canvas& canvas, const EditorLayout& layout, int band, float value, double gainDb, bool active)
{
    const Rect& r = layout.controls[band];
    const double u = layout.unit;
    fillRect(canvas, r.x0, r.y0, r.x1, r.y1, kControlBackground);
    if (active)
        strokeRect(canvas, r.x0, r.y0, r.x1, r.y1, std::max(1.0, u), kBandColour[band]);
    const double pad = 10.0 * layout.unitX;
    drawText(canvas, core::kParameters[band].name, r.x0 + pad, r.y0 + 20.0 * layout.unitY, 14.0 * u, kText);
    drawText(canvas, dbText(gainDb).c_str(), r.x1 - pad, r.y0 + 20.0 * layout.unitY, 13.0 * u, kBandColour[band],
             Align::right);
    // The value as a bar over the whole range, 0.5 marked.
    const double barTop = r.y0 + 32.0 * layout.unitY, barBottom = barTop + 8.0 * layout.unitY;
    const double barLeft = r.x0 + pad, barRight = r.x1 - pad;
    fillRect(canvas, barLeft, barTop, barRight, barBottom, kTrack);
    const double v = std::isfinite(value) ? std::clamp(static_cast<double>(value), 0.0, 1.0) : 0.5;
    const double middle = quantised((barLeft + barRight) / 2.0, 1024.0);
    const double at = quantised(barLeft + (barRight - barLeft) * v, 1024.0);
    fillRect(canvas, std::min(middle, at), barTop, std::max(middle, at), barBottom, kBandColour[band]);
    fillRect(canvas, middle - 0.5 * std::max(1.0, u), barTop - 2.0 * layout.unitY, middle + 0.5 * std::max(1.0, u),
             barBottom + 2.0 * layout.unitY, kDimText);
    char panel[core::kValueTextLength + 1];
    core::formatValue(value, panel);
    drawText(canvas, panel, r.x0 + pad, r.y0 + 66.0 * layout.unitY, 12.0 * u, kDimText);
}

} // namespace

void renderEditor(const EditorPicture& picture, std::uint32_t* pixels)
{
    if (picture.width == 0 || picture.height == 0)
        return;
    FloatEnvironmentScope environment;
    Canvas canvas{pixels, static_cast<int>(picture.width), static_cast<int>(picture.height)};
    const double rate = picture.sampleRate;
    const EditorLayout layout = editorLayout(picture.width, picture.height);
    const float* v = picture.values;
    const ResponseCurve curve = responseCurve(picture.values, rate);
    const EqCoefficients& coefficients = curve.coefficients;

    fillCanvas(canvas, kBackground);
    const Rect& p = layout.plot;
    fillRect(canvas, p.x0, p.y0, p.x1, p.y1, kPlotBackground);
    drawGrid(canvas, layout, rate);
    drawSplits(canvas, layout, curve.splits, rate, picture.activeBand);
    drawCurve(canvas, layout, curve.db);

    drawText(canvas, "Ostrelline", 12.0 * layout.unitX, layout.titleBaseline, 15.0 * layout.unit, kText);
    const std::string rateLine = rateText(rate) + (picture.sampleRateKnown ? "" : " (assumed)");
    drawText(canvas, rateLine.c_str(), p.x1, layout.titleBaseline, 12.0 * layout.unit,
             picture.sampleRateKnown ? kDimText : kBandColour[2], Align::right);

    // Each band's gain through the whole cascade: its stage gain to the eighth.
    const double stageGain[4] = {coefficients.gainHigh, coefficients.gainHMid, coefficients.gainLMid,
                                 coefficients.gainBass};
    for (int band = 0; band < 4; ++band) {
        const double db = stageGain[band] > 0.0 ? 160.0 * portableLog10(stageGain[band]) : -400.0;
        drawControl(canvas, layout, band, v[band], db, band == picture.activeBand);
    }
}

} // namespace ostrelline::editor

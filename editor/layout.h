// Where everything of the editor lies at a given size: the one geometry that
// the renderer draws and the gestures hit-test, so a band is pulled where it
// is drawn. Positions are physical pixels; the layout is drawn for the
// default size and stretched to the size given.
#pragma once

#include "engine/frequency_response.h"

#include <cstdint>

namespace ostrelline::editor {

struct Rect {
    double x0, y0, x1, y1;
    bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

inline constexpr double kTopDb = 18.0;
inline constexpr double kBottomDb = -30.0;

struct EditorLayout {
    double unitX, unitY; // physical pixels per default-size pixel
    double unit;         // the smaller of the two, for text and strokes
    Rect plot;
    Rect controls[4]; // by parameter index
    double titleBaseline;
};

EditorLayout editorLayout(std::uint32_t width, std::uint32_t height);

// Log frequency across the plot, 10 Hz at its left edge, Nyquist at its right.
double frequencyX(const EditorLayout& layout, double frequency, double sampleRate);
double dbY(const EditorLayout& layout, double db);

// The band under a point, by parameter index: its region of the plot between
// the splits, or its control; -1 elsewhere.
int bandAt(const EditorLayout& layout, const SplitFrequencies& splits, double sampleRate, double x, double y);

// Whether the editor draws at a rate the host gives: finite, and from 1 kHz
// to 768 kHz, where the curve is a few milliseconds' work. Otherwise it draws
// at the rate the audio path falls back to, and says so.
bool usableSampleRate(double sampleRate);

} // namespace ostrelline::editor

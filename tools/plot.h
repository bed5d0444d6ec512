// Drawing measured responses: a PNG or SVG picture with cairo, or CSV numbers.
#pragma once

#include <string>
#include <vector>

namespace ostrelline::tool {

struct Curve {
    std::string label;
    std::vector<double> magnitudeDb; // one per frequency
};

struct ResponsePlot {
    std::string title;
    std::vector<double> frequencies; // ascending, 10 Hz to Nyquist
    std::vector<Curve> curves;
    bool legend = false;
    int width = 960;
    int height = 560;
};

enum class PlotFormat { Png, Svg, Csv };

// By the file name's extension, CSV for "-"; a ToolError names the file otherwise.
PlotFormat plotFormatFor(const std::string& path);

// Written to an open descriptor, which stays open; a ToolError names path.
void writePlot(const ResponsePlot& plot, PlotFormat format, int descriptor, const std::string& path);

} // namespace ostrelline::tool

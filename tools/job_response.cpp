// ostrelline response: what a setting does to each frequency, measured
// through the plug-in, as a picture or as numbers.
#include "tools/error.h"
#include "tools/jobs.h"
#include "tools/plot.h"
#include "tools/plugin.h"
#include "tools/response.h"
#include "tools/settings.h"
#include "tools/staged_output.h"

#include <cstdio>
#include <memory>

namespace ostrelline::tool {

const char* const kResponseHelp = R"(usage: ostrelline response [options] -o PLOT.png|PLOT.svg|DATA.csv|-

Measures the plug-in's magnitude response at the given settings: a unit
impulse into a fresh instance (64-bit processing where the plug-in has it),
its transform at 400 log-spaced frequencies from 10 Hz to Nyquist. Draws it
on a log-frequency axis with a dB grid, or writes the numbers as CSV; -o -
writes the CSV to standard output (and this job's one line to standard
error). With --compare a preset's curve is labelled with its program name.

options:
  -o, --output FILE                 .png, .svg, .csv, or - for CSV on
                                    standard output
  -s, --set NAME=VALUE[,NAME=VALUE...]  set parameters by name or index, 0..1
  --preset FILE.fxp                 load a preset first (--set values win)
  --compare                         each --set group and each --preset is a
                                    curve of its own, overlaid with a legend
  --rate HZ                         sample rate to measure at (default 44100)
  --size WIDTHxHEIGHT               picture size (default 960x560)
  -q, --quiet                       print nothing on success
  --plugin PATH                     the VST 2.4 plug-in (default: the
                                    Ostrelline.so beside this program, else
                                    in the VST folders: ostrelline --help)

Ostrelline's values: a band's gain through the whole cascade is
(value + 0.5)^4, so 0.5 is 0 dB, 1.0 is +14.1 dB and 0 is -24.1 dB
(80 log10(value + 0.5) dB). Where the bands split follows the sample rate;
ostrelline render --help tables the measured -3 dB points.
)";

namespace {

constexpr int kMostCurves = 16;

struct ResponsePlan {
    std::vector<Setting> curves; // one without --compare
    bool compare = false;
    bool quiet = false;
    double rate = 44100.0;
    std::string output;
    int width = 960;
    int height = 560;
    std::string pluginPath;
};

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ResponsePlan parse(Arguments& arguments)
{
    ResponsePlan plan;
    std::vector<Setting> groups;
    std::string value;
    while (!arguments.done()) {
        if (arguments.option("--set", value) || arguments.option("-s", value)) {
            Setting setting;
            setting.assignments = parseAssignments(value);
            groups.push_back(setting);
        } else if (arguments.option("--preset", value)) {
            Setting setting;
            setting.presetPath = value;
            groups.push_back(setting);
        } else if (arguments.flag("--compare")) {
            plan.compare = true;
        } else if (arguments.flag("--quiet") || arguments.flag("-q")) {
            plan.quiet = true;
        } else if (arguments.option("--rate", value)) {
            plan.rate = parseReal(value, 1000.0, 1536000.0, "--rate");
        } else if (arguments.option("--output", value) || arguments.option("-o", value)) {
            plan.output = value;
        } else if (arguments.option("--size", value)) {
            const std::size_t x = value.find('x');
            if (x == std::string::npos)
                throw ToolError("--size " + value, "is not WIDTHxHEIGHT");
            plan.width = static_cast<int>(parseInteger(value.substr(0, x), 320, 8000, "--size width"));
            plan.height = static_cast<int>(parseInteger(value.substr(x + 1), 240, 8000, "--size height"));
        } else if (arguments.option("--plugin", value)) {
            plan.pluginPath = value;
        } else {
            throw ToolError(arguments.positional(), "unexpected argument (the output goes after -o)");
        }
    }
    if (plan.output.empty())
        throw ToolError("response", "needs an output file: -o PLOT.png, PLOT.svg or DATA.csv");
    if (plan.compare) {
        if (groups.empty())
            throw ToolError("--compare", "needs --set groups or presets to compare");
        if (groups.size() > kMostCurves)
            throw ToolError("--compare", "at most " + std::to_string(kMostCurves) + " curves");
        plan.curves = groups;
    } else {
        Setting all;
        for (const Setting& group : groups) {
            if (group.presetPath) {
                if (all.presetPath)
                    throw ToolError("--preset " + *group.presetPath,
                                    "only one preset per curve (use --compare to overlay several)");
                all.presetPath = group.presetPath;
            }
            all.assignments.insert(all.assignments.end(), group.assignments.begin(), group.assignments.end());
        }
        plan.curves.push_back(all);
    }
    if (plan.pluginPath.empty())
        plan.pluginPath = defaultPluginPath();
    return plan;
}

} // namespace

int runResponse(Arguments& arguments)
{
    ResponsePlan plan = parse(arguments);
    const PlotFormat format = plotFormatFor(plan.output);
    std::vector<std::string> protectedFiles{plan.pluginPath};
    for (Setting& curve : plan.curves) {
        if (curve.presetPath) {
            curve.preset = readProgramFile(*curve.presetPath);
            protectedFiles.push_back(*curve.presetPath);
        }
    }

    PluginLibrary library(plan.pluginPath);
    ResponsePlot plot;
    plot.frequencies = responseFrequencies(plan.rate);
    plot.width = plan.width;
    plot.height = plan.height;
    plot.legend = plan.compare;
    std::string effectName, settings;
    bool allDouble = true;
    for (const Setting& curve : plan.curves) {
        PluginInstance plugin(library);
        const std::vector<float> defaults = parameterValues(plugin);
        applySetting(plugin, curve);
        effectName = plugin.effectName();
        settings = describeSettings(plugin, defaults);
        bool usedDouble = false;
        const std::vector<double> impulse = impulseResponse(plugin, plan.rate, &usedDouble);
        allDouble = allDouble && usedDouble;
        std::string label = settings;
        // A preset's curve goes by its program name, the file's when it has none.
        if (curve.presetPath)
            label = (curve.preset && !curve.preset->name.empty() ? "\"" + curve.preset->name + "\""
                                                                 : baseName(*curve.presetPath))
                    + ": " + settings;
        plot.curves.push_back({label, magnitudeDb(impulse, plan.rate, plot.frequencies)});
    }
    if (!allDouble)
        std::fprintf(stderr, "ostrelline: %s has no 64-bit processing; measured with 32-bit\n",
                     plan.pluginPath.c_str());
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g Hz", plan.rate);
    plot.title = plan.compare ? effectName + " at " + rate : effectName + " at " + rate + ": " + plot.curves[0].label;

    StagedOutput staged(plan.output, protectedFiles);
    writePlot(plot, format, staged.descriptor(), plan.output);
    staged.commit();
    if (plan.quiet)
        return 0;
    // With the data on standard output, the line about it goes to standard error.
    std::fprintf(staged.toStandardOutput() ? stderr : stdout, "%s: %zu curve%s, %zu frequencies from %g Hz to %g Hz\n",
                 plan.output.c_str(), plot.curves.size(), plot.curves.size() == 1 ? "" : "s", plot.frequencies.size(),
                 plot.frequencies.front(), plot.frequencies.back());
    return 0;
}

} // namespace ostrelline::tool

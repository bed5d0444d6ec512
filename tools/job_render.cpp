// ostrelline render: a sound file through the plug-in, block by block, as a
// host plays it, into a new file of the same shape.
#include "tools/audio_file.h"
#include "tools/error.h"
#include "tools/jobs.h"
#include "tools/plugin.h"
#include "tools/settings.h"
#include "tools/staged_output.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace ostrelline::tool {

const char* const kRenderHelp = R"(usage: ostrelline render IN OUT [options]

Processes the sound file IN through the plug-in and writes OUT, in IN's
format unless --format says otherwise. Mono files go through as a stereo pair
with the same signal on both inputs and come out mono; files with more
channels go through one plug-in instance per pair of channels. OUT appears
only when the whole file has been written; IN is never overwritten.

options:
  --set NAME=VALUE[,NAME=VALUE...]  set parameters by the names the plug-in
                                    reports (High, HMid, LMid, Bass) or by
                                    index, values 0..1; may be repeated
  --preset FILE.fxp                 load a preset first (--set values win)
  --block N                         frames per process call (default 512)
  --double                          use 64-bit processing if the plug-in has it
  --format CONTAINER[:ENCODING]     output format: wav, aiff, flac, ogg, caf,
                                    w64, au; pcm16, pcm24, pcm32, float,
                                    double, vorbis, opus (e.g. wav:float)
  --plugin PATH                     the VST 2.4 plug-in (default: the
                                    Ostrelline.so beside this program)

Prints per channel the peak and RMS level in dBFS, in and out, and the speed
as a multiple of real time.
)";

namespace {

constexpr int kDefaultBlock = 512;
constexpr int kLargestBlock = 65536;
// Files longer than this get a progress bar on a terminal.
constexpr double kProgressAfterSeconds = 20.0;

struct Levels {
    double peak = 0.0;
    double sumOfSquares = 0.0;
};

struct RenderPlan {
    std::string inPath;
    std::string outPath;
    Setting setting;
    int block = kDefaultBlock;
    bool wantDouble = false;
    std::string format;
    std::string pluginPath;
};

// Where each instance's ports point, fixed before the first block.
template <typename Sample>
struct Wiring {
    std::vector<std::vector<Sample>> channelIn, channelOut, scratch;
    std::vector<Sample> silence;
    std::vector<std::vector<Sample*>> inputs, outputs; // per instance
};

template <typename Sample>
Wiring<Sample> wire(std::vector<std::unique_ptr<PluginInstance>>& instances, int channels, int width, int block)
{
    Wiring<Sample> w;
    w.channelIn.assign(channels, std::vector<Sample>(block));
    w.channelOut.assign(channels, std::vector<Sample>(block));
    w.silence.assign(block, Sample(0));
    for (std::size_t k = 0; k < instances.size(); ++k) {
        PluginInstance& plugin = *instances[k];
        const int first = static_cast<int>(k) * width;
        const int last = std::min(first + width, channels) - 1;
        std::vector<Sample*> ins(plugin.inputCount()), outs(plugin.outputCount());
        for (int j = 0; j < plugin.inputCount(); ++j) {
            // A lone channel feeds every input of its pair.
            ins[j] = j < width ? w.channelIn[std::min(first + j, last)].data() : w.silence.data();
        }
        for (int j = 0; j < plugin.outputCount(); ++j) {
            if (first + j <= last && j < width) {
                outs[j] = w.channelOut[first + j].data();
            } else {
                w.scratch.emplace_back(block);
                outs[j] = w.scratch.back().data();
            }
        }
        w.inputs.push_back(std::move(ins));
        w.outputs.push_back(std::move(outs));
    }
    return w;
}

class ProgressBar {
public:
    ProgressBar(sf_count_t totalFrames, int sampleRate, int block)
        : total_(totalFrames),
          shown_(isatty(STDERR_FILENO) == 1 && totalFrames > kProgressAfterSeconds * sampleRate),
          every_(std::max<sf_count_t>(1, totalFrames / (static_cast<sf_count_t>(block) * 100)))
    {
    }
    void advance(sf_count_t done)
    {
        if (!shown_ || ++blocks_ % every_ != 0)
            return;
        const int percent = static_cast<int>(std::min<sf_count_t>(100, done * 100 / total_));
        char bar[41];
        for (int i = 0; i < 40; ++i)
            bar[i] = i < percent * 40 / 100 ? '#' : '.';
        bar[40] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    }
    void finish()
    {
        if (shown_)
            std::fprintf(stderr, "\r%50s\r", "");
    }

private:
    sf_count_t total_;
    bool shown_;
    sf_count_t every_;
    sf_count_t blocks_ = 0;
};

struct Timing {
    sf_count_t frames = 0;
    double wallSeconds = 0.0;
    double pluginSeconds = 0.0;
};

template <typename Sample>
Timing renderAll(SoundFile& in, SoundFile& out, std::vector<std::unique_ptr<PluginInstance>>& instances, int width,
                 int block, std::vector<Levels>& levelsIn, std::vector<Levels>& levelsOut)
{
    using Clock = std::chrono::steady_clock;
    const int channels = in.info().channels;
    Wiring<Sample> w = wire<Sample>(instances, channels, width, block);
    std::vector<Sample> interleaved(static_cast<std::size_t>(block) * channels);
    ProgressBar progress(in.info().frames, in.info().sampleRate, block);

    // Everything is in place; nothing below allocates.
    const Clock::time_point start = Clock::now();
    Clock::duration inPlugin {};
    sf_count_t done = 0;
    for (;;) {
        const sf_count_t got = in.read(interleaved.data(), block);
        if (got <= 0)
            break;
        const auto frames = static_cast<vst::VstInt32>(got);
        for (int c = 0; c < channels; ++c) {
            Sample* channel = w.channelIn[c].data();
            Levels& levels = levelsIn[c];
            for (vst::VstInt32 i = 0; i < frames; ++i) {
                const Sample x = interleaved[static_cast<std::size_t>(i) * channels + c];
                channel[i] = x;
                levels.peak = std::max(levels.peak, std::fabs(static_cast<double>(x)));
                levels.sumOfSquares += static_cast<double>(x) * static_cast<double>(x);
            }
        }
        const Clock::time_point before = Clock::now();
        for (std::size_t k = 0; k < instances.size(); ++k)
            instances[k]->process(w.inputs[k].data(), w.outputs[k].data(), frames);
        inPlugin += Clock::now() - before;
        for (int c = 0; c < channels; ++c) {
            const Sample* channel = w.channelOut[c].data();
            Levels& levels = levelsOut[c];
            for (vst::VstInt32 i = 0; i < frames; ++i) {
                const Sample y = channel[i];
                interleaved[static_cast<std::size_t>(i) * channels + c] = y;
                levels.peak = std::max(levels.peak, std::fabs(static_cast<double>(y)));
                levels.sumOfSquares += static_cast<double>(y) * static_cast<double>(y);
            }
        }
        out.write(interleaved.data(), got);
        done += got;
        progress.advance(done);
    }
    progress.finish();
    Timing timing;
    timing.frames = done;
    timing.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    timing.pluginSeconds = std::chrono::duration<double>(inPlugin).count();
    return timing;
}

std::string decibels(double amplitude)
{
    if (!(amplitude > 0.0))
        return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 20.0 * std::log10(amplitude));
    return text;
}

std::string speed(double audioSeconds, double seconds)
{
    char text[32];
    if (audioSeconds <= 0.0)
        return "no audio to time";
    if (seconds <= 0.0)
        return "too fast to time";
    std::snprintf(text, sizeof text, "%.0fx real time", audioSeconds / seconds);
    return text;
}

RenderPlan parse(Arguments& arguments)
{
    RenderPlan plan;
    std::vector<std::string> files;
    std::string value;
    while (!arguments.done()) {
        if (arguments.option("--set", value)) {
            for (const ParameterAssignment& a : parseAssignments(value))
                plan.setting.assignments.push_back(a);
        } else if (arguments.option("--preset", value)) {
            if (plan.setting.presetPath)
                throw ToolError("--preset " + value, "only one preset can be loaded");
            plan.setting.presetPath = value;
        } else if (arguments.option("--block", value)) {
            plan.block = static_cast<int>(parseInteger(value, 1, kLargestBlock, "--block"));
        } else if (arguments.flag("--double")) {
            plan.wantDouble = true;
        } else if (arguments.option("--format", value)) {
            plan.format = value;
        } else if (arguments.option("--plugin", value)) {
            plan.pluginPath = value;
        } else {
            files.push_back(arguments.positional());
        }
    }
    if (files.size() != 2)
        throw ToolError("render", "needs an input and an output file (see ostrelline render --help)");
    plan.inPath = files[0];
    plan.outPath = files[1];
    if (plan.pluginPath.empty())
        plan.pluginPath = defaultPluginPath();
    return plan;
}

} // namespace

int runRender(Arguments& arguments)
{
    RenderPlan plan = parse(arguments);
    if (plan.setting.presetPath)
        plan.setting.preset = readProgramFile(*plan.setting.presetPath);

    SoundFile in = SoundFile::openForReading(plan.inPath);
    const SoundFileInfo& inInfo = in.info();
    SoundFileInfo outInfo = inInfo;
    outInfo.format = chooseOutputFormat(plan.format, inInfo);

    PluginLibrary library(plan.pluginPath);
    std::vector<std::unique_ptr<PluginInstance>> instances;
    instances.push_back(std::make_unique<PluginInstance>(library));
    const int width = std::min({2, instances[0]->inputCount(), instances[0]->outputCount()});
    const int instanceCount = (inInfo.channels + width - 1) / width;
    while (static_cast<int>(instances.size()) < instanceCount)
        instances.push_back(std::make_unique<PluginInstance>(library));

    const bool useDouble = plan.wantDouble && instances[0]->canProcessDouble();
    if (plan.wantDouble && !useDouble)
        std::fprintf(stderr, "ostrelline: %s has no 64-bit processing; rendering with 32-bit\n",
                     plan.pluginPath.c_str());
    for (auto& plugin : instances) {
        applySetting(*plugin, plan.setting);
        plugin->setSampleRate(inInfo.sampleRate);
        plugin->setBlockSize(plan.block);
    }
    const std::vector<float> values = parameterValues(*instances[0]);

    std::vector<std::string> protectedFiles {plan.inPath, plan.pluginPath};
    if (plan.setting.presetPath)
        protectedFiles.push_back(*plan.setting.presetPath);
    StagedOutput staged(plan.outPath, protectedFiles);
    SoundFile out = SoundFile::openForWriting(staged.descriptor(), plan.outPath, outInfo);
    staged.released();

    for (auto& plugin : instances)
        plugin->resume(useDouble);
    std::vector<Levels> levelsIn(inInfo.channels), levelsOut(inInfo.channels);
    const Timing timing = useDouble ? renderAll<double>(in, out, instances, width, plan.block, levelsIn, levelsOut)
                                    : renderAll<float>(in, out, instances, width, plan.block, levelsIn, levelsOut);
    for (auto& plugin : instances)
        plugin->suspend();
    out.close();
    staged.commit();

    const sf_count_t frames = timing.frames;
    const double seconds = static_cast<double>(frames) / inInfo.sampleRate;
    std::printf("%s -> %s\n", plan.inPath.c_str(), plan.outPath.c_str());
    std::printf("  %s, %d channel%s at %d Hz, %.3f s, %s\n", describeFormat(outInfo.format).c_str(), inInfo.channels,
                inInfo.channels == 1 ? "" : "s", inInfo.sampleRate, seconds, useDouble ? "64-bit" : "32-bit");
    std::printf("  %s (%s), %zu instance%s, blocks of %d\n", instances[0]->effectName().c_str(),
                describeSettings(*instances[0], values).c_str(), instances.size(), instances.size() == 1 ? "" : "s",
                plan.block);
    std::printf("  channel   in peak    in RMS  out peak   out RMS   (dBFS)\n");
    for (int c = 0; c < inInfo.channels; ++c) {
        const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
        std::printf("  %7d %9s %9s %9s %9s\n", c + 1, decibels(levelsIn[c].peak).c_str(),
                    decibels(std::sqrt(levelsIn[c].sumOfSquares / n)).c_str(), decibels(levelsOut[c].peak).c_str(),
                    decibels(std::sqrt(levelsOut[c].sumOfSquares / n)).c_str());
    }
    std::printf("  speed: %s (the plug-in alone: %s)\n", speed(seconds, timing.wallSeconds).c_str(),
                speed(seconds, timing.pluginSeconds).c_str());
    return 0;
}

} // namespace ostrelline::tool

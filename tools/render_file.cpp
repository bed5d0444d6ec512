#include "tools/render_file.h"

#include "tools/error.h"
#include "tools/render_stages.h"
#include "tools/staged_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace ostrelline::tool {

namespace {

// A plug-in may keep state across its instances (a count of them, the C
// runtime's rand()), so instances are opened and closed one at a time, as a
// host's main thread would; each then runs on its own thread.
struct OpenInstances {
    std::vector<std::unique_ptr<PluginInstance>> list;
    std::mutex& lifecycle;
    ~OpenInstances()
    {
        std::lock_guard<std::mutex> lock(lifecycle);
        list.clear();
    }
};

struct TurnGuard {
    CreationTurns& turns;
    std::size_t file;
    ~TurnGuard() { turns.done(file); }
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

struct Timing {
    sf_count_t frames = 0;
    double wallSeconds = 0.0;
    double pluginSeconds = 0.0;
};

template <typename Sample>
Timing renderAll(SoundFile& in, SoundFile& out, std::vector<std::unique_ptr<PluginInstance>>& instances, int width,
                 int block, InputStage& entry, OutputStage& exit, Progress& progress)
{
    using Clock = std::chrono::steady_clock;
    const int channels = in.info().channels;
    Wiring<Sample> w = wire<Sample>(instances, channels, width, block);
    std::vector<Sample> interleaved(static_cast<std::size_t>(block) * channels);
    std::vector<int> integers(exit.bits > 0 ? interleaved.size() : 0);

    // Everything is in place; nothing below allocates.
    const Clock::time_point start = Clock::now();
    Clock::duration inPlugin{};
    sf_count_t done = 0;
    for (;;) {
        const sf_count_t got = in.read(interleaved.data(), block);
        if (got <= 0)
            break;
        enterSamples(entry, interleaved.data(), got);
        const auto frames = static_cast<vst::VstInt32>(got);
        for (int c = 0; c < channels; ++c) {
            Sample* channel = w.channelIn[c].data();
            for (vst::VstInt32 i = 0; i < frames; ++i)
                channel[i] = interleaved[static_cast<std::size_t>(i) * channels + c];
        }
        const Clock::time_point before = Clock::now();
        for (std::size_t k = 0; k < instances.size(); ++k)
            instances[k]->process(w.inputs[k].data(), w.outputs[k].data(), frames);
        inPlugin += Clock::now() - before;
        for (int c = 0; c < channels; ++c) {
            const Sample* channel = w.channelOut[c].data();
            for (vst::VstInt32 i = 0; i < frames; ++i)
                interleaved[static_cast<std::size_t>(i) * channels + c] = channel[i];
        }
        leaveSamples(exit, interleaved.data(), integers.data(), got);
        if (exit.bits > 0)
            out.write(integers.data(), got);
        else
            out.write(interleaved.data(), got);
        done += got;
        progress.framesDone.fetch_add(got, std::memory_order_relaxed);
    }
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

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

std::string pathNote(bool doublePath, bool asked, bool canDouble)
{
    if (doublePath)
        return asked ? "64-bit processing (--double)" : "64-bit processing (the input's precision needs it)";
    return asked && !canDouble ? "32-bit processing (the plug-in has no 64-bit)" : "32-bit processing";
}

} // namespace

void renderFile(const RenderSettings& plan, const std::string& inPath, const std::string& outPath,
                PluginLibrary& library, CreationTurns& turns, std::size_t index, Progress& progress, FileReport& report)
{
    TurnGuard turn{turns, index};
    SoundFile in = SoundFile::openForReading(inPath, plan.raw);
    const SoundFileInfo& inInfo = in.info();
    OutputFormat chosen = chooseOutputFormat(plan.format, outPath, inInfo);
    SoundFileInfo outInfo = inInfo;
    outInfo.format = chosen.format;

    std::vector<std::string> protectedFiles{inPath, plan.pluginPath};
    if (plan.setting.presetPath)
        protectedFiles.push_back(*plan.setting.presetPath);
    // Refusals of the output come before the plug-in runs.
    const std::string refusal = streams(chosen.format)
                                    ? ""
                                    : describeFormat(chosen.format) + " needs an output that can seek; a stream takes "
                                          + streamingContainers() + " (name one with --format)";
    StagedOutput staged(outPath, protectedFiles, refusal);

    turns.wait(index);
    OpenInstances open{{}, turns.lifecycle()};
    std::vector<std::unique_ptr<PluginInstance>>& instances = open.list;
    int width = 0;
    {
        std::lock_guard<std::mutex> lock(turns.lifecycle());
        instances.push_back(std::make_unique<PluginInstance>(library));
        width = std::min({2, instances[0]->inputCount(), instances[0]->outputCount()});
        const int instanceCount = (inInfo.channels + width - 1) / width;
        while (static_cast<int>(instances.size()) < instanceCount)
            instances.push_back(std::make_unique<PluginInstance>(library));
    }
    turns.done(index);

    const int inEncoding = inInfo.format & SF_FORMAT_SUBMASK;
    const bool precise = inEncoding == SF_FORMAT_DOUBLE || inEncoding == SF_FORMAT_PCM_32;
    const bool canDouble = instances[0]->canProcessDouble();
    const bool useDouble = (plan.wantDouble || precise) && canDouble;
    if (plan.wantDouble && !canDouble)
        report.warnings.push_back(plan.pluginPath + " has no 64-bit processing; rendering with 32-bit");
    const std::vector<float> defaults = parameterValues(*instances[0]);
    for (auto& plugin : instances) {
        applySetting(*plugin, plan.setting);
        plugin->setSampleRate(inInfo.sampleRate);
        plugin->setBlockSize(plan.block);
    }

    SoundFile out = SoundFile::openForWriting(staged.descriptor(), outPath, outInfo, chosen.downgrade);
    staged.released();
    const std::vector<Tag> found = plan.tags ? in.tags() : std::vector<Tag>{};
    const std::vector<Tag> offered = out.setTags(found);

    InputStage entry = makeInputStage(inInfo.channels, plan.sanitize);
    OutputStage exit = makeOutputStage(inInfo.channels, outInfo.format, plan.dither);
    for (auto& plugin : instances)
        plugin->resume(useDouble);
    const Timing timing = useDouble ? renderAll<double>(in, out, instances, width, plan.block, entry, exit, progress)
                                    : renderAll<float>(in, out, instances, width, plan.block, entry, exit, progress);
    for (auto& plugin : instances)
        plugin->suspend();
    progress.filesDone.fetch_add(1, std::memory_order_relaxed);

    // What went wrong on the way, refused before the file is put in place
    // when the user asked for that.
    const sf_count_t frames = timing.frames;
    std::vector<std::string> faults;
    const sf_count_t declared = inInfo.declaredFrames ? *inInfo.declaredFrames : inInfo.frames;
    const std::string fault = in.readFault().empty() ? "" : " (" + in.readFault() + ")";
    if (inInfo.lengthKnown && frames < declared)
        faults.push_back(inPath
                         + format(": premature end: read %lld frames of the %lld the header gives",
                                  static_cast<long long>(frames), static_cast<long long>(declared))
                         + fault);
    else if (!fault.empty())
        faults.push_back(inPath + format(": damaged after %lld frames", static_cast<long long>(frames)) + fault);
    if (plan.strict && !faults.empty())
        throw ToolError("", faults.front() + " (--strict)");
    const sf_count_t clipped = totalClipped(exit.levels);
    const std::string clipText = format("%lld samples clipped (%.2f%%) in %d-bit; the peak before clipping was %s dBFS",
                                        static_cast<long long>(clipped),
                                        100.0 * static_cast<double>(clipped)
                                            / static_cast<double>(std::max<sf_count_t>(1, frames * inInfo.channels)),
                                        exit.bits, decibels(largestPeakBeforeClipping(exit.levels)).c_str());
    if (plan.clipError && clipped > 0)
        throw ToolError(outPath, clipText + " (--clip-error)");
    if (clipped > 0)
        faults.push_back(outPath + ": " + clipText);
    if (const sf_count_t n = totalNonFinite(entry.levels))
        faults.push_back(inPath + format(": %lld non-finite input samples (NaN or inf), ", static_cast<long long>(n))
                         + (plan.sanitize ? "made 0 before the plug-in (--sanitize)"
                                          : "passed to the plug-in (--sanitize makes them 0)"));
    if (const sf_count_t n = totalNonFinite(exit.levels))
        faults.push_back(outPath + format(": %lld non-finite output samples, ", static_cast<long long>(n))
                         + (exit.keepsNonFinite ? "written as they are to the floating-point file" : "written as 0"));
    out.close();
    staged.commit();
    report.warnings.insert(report.warnings.end(), faults.begin(), faults.end());
    // libsndfile takes some tags that a container then leaves out (AIFF has
    // no date), so what the summary says was copied is read back from the file.
    const std::vector<Tag> kept = offered.empty() || staged.inPlace() ? offered : readTags(staged.resolved());
    // An RF64 that stayed small was closed as a WAV: the summary says what the file is.
    const int written =
        chosen.downgrade && !staged.inPlace() ? writtenFormat(staged.resolved(), outInfo.format) : outInfo.format;
    std::string copied, dropped;
    for (const Tag& tag : found) {
        const bool held =
            std::any_of(kept.begin(), kept.end(), [&](const Tag& k) { return k.id == tag.id && k.value == tag.value; });
        std::string& list = held ? copied : dropped;
        list += (list.empty() ? "" : ", ") + tagName(tag.id);
    }
    std::string tagLine = copied.empty() ? "" : copied + " copied";
    if (!dropped.empty())
        tagLine += (tagLine.empty() ? "" : "; ") + dropped + " dropped (the container holds no such tag)";

    const double seconds = static_cast<double>(frames) / inInfo.sampleRate;
    std::string& s = report.summary;
    report.summaryToError = staged.toStandardOutput();
    s += format("%s -> %s\n", inPath.c_str(), outPath.c_str());
    s += format("  %s, %d channel%s at %d Hz, %.3f s, %s\n", describeFormat(written).c_str(), inInfo.channels,
                inInfo.channels == 1 ? "" : "s", inInfo.sampleRate, seconds,
                pathNote(useDouble, plan.wantDouble, canDouble).c_str());
    for (const std::string& note : chosen.notes)
        s += "  format: " + note + "\n";
    if (staged.resolved() != outPath && !staged.inPlace())
        s += "  written to " + staged.resolved() + ", where the symbolic link points\n";
    if (!tagLine.empty())
        s += "  tags: " + tagLine + "\n";
    if (exit.bits > 0)
        s += format("  %d-bit output: %s\n", exit.bits,
                    plan.dither ? "TPDF dither of one step either way, then rounding" : "rounded, no dither");
    s += format("  %s (%s), %zu instance%s, blocks of %d\n", instances[0]->effectName().c_str(),
                describeSettings(*instances[0], defaults).c_str(), instances.size(), instances.size() == 1 ? "" : "s",
                plan.block);
    s += "  channel   in peak    in RMS  out peak   out RMS   (dBFS)\n";
    for (int c = 0; c < inInfo.channels; ++c) {
        const ChannelLevels& a = entry.levels[c];
        const ChannelLevels& b = exit.levels[c];
        const double na = std::max<double>(1.0, static_cast<double>(frames - a.nonFinite));
        const double nb = std::max<double>(1.0, static_cast<double>(frames - (exit.keepsNonFinite ? b.nonFinite : 0)));
        s += format("  %7d %9s %9s %9s %9s\n", c + 1, decibels(a.peak).c_str(),
                    decibels(std::sqrt(a.sumOfSquares / na)).c_str(), decibels(b.peak).c_str(),
                    decibels(std::sqrt(b.sumOfSquares / nb)).c_str());
    }
    s += format("  speed: %s (the plug-in alone: %s)\n", speed(seconds, timing.wallSeconds).c_str(),
                speed(seconds, timing.pluginSeconds).c_str());
}

} // namespace ostrelline::tool

// ostrelline render: sound files through the plug-in, block by block, as a
// host plays them; one file to another, or many into a folder in parallel.
#include "tools/audio_file.h"
#include "tools/error.h"
#include "tools/jobs.h"
#include "tools/render_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace ostrelline::tool {

const char* const kRenderHelp = R"(usage: ostrelline render IN OUT [options]
       ostrelline render IN... -o FOLDER [options]

Processes the sound file IN through the plug-in and writes OUT. IN may be -
for standard input. Mono files go through as a stereo pair with the same
signal on both inputs and come out mono; files with more channels go through
one plug-in instance per pair of channels. With -o FOLDER every IN is
rendered into FOLDER under its own name, several at once, each file with its
own plug-in instances; one that fails does not stop the others.

The output's format:
  container  from OUT's extension, in any case: .wav .w64 .rf64 .flac .ogg
             .oga .opus .aiff .aif .caf .au .raw .mp3 (--format overrides).
             With no known extension OUT keeps IN's container, and the
             summary says so. A WAV that would pass 4 GiB is written as RF64
             (said in the summary); AIFF and AU past 4 GiB are refused.
  samples    IN's sample format where the container holds it, else the
             container's usual one (said in the summary); --bits or
             --format's encoding chooses, and a container that cannot hold
             it is refused with one line.
  tags       the string tags libsndfile reads (title, artist, comment, date,
             album, genre, ...) are copied where the container holds them.

Where OUT goes:
  a regular file   written under a hidden temporary name beside it
                   (.OUT.partial-PID-XXXXXX) and renamed over OUT only when
                   whole, with the mode (and, run as root, the owner) of the
                   file it replaces. It is removed on any failure or
                   interrupt; one left by a run killed outright is removed by
                   the next run for OUT.
  a symbolic link  followed: the file it points to is written as above.
  -, a FIFO or a   written in place as a stream: only au, flac, ogg, opus,
  device           raw and mp3 stream; the others need a seekable output and
                   are refused (a device that seeks, such as /dev/null, takes
                   any). The summary goes to standard error when OUT is -.
IN is never overwritten.

The signal path, in order:
  IN -> non-finite samples counted (--sanitize: made 0) -> plug-in (64-bit
  for 64-bit float and 32-bit integer input when the plug-in has it, or
  with --double) -> non-finite samples counted, and made 0 unless OUT holds
  floating point -> for integer OUT: TPDF dither of one step either way
  (--no-dither turns it off; a sample OUT holds exactly is left as it is),
  rounding, and clipping at full scale, counted -> OUT.
Clipping prints a warning with the count and the peak before clipping
(--clip-error makes it a failure). A file that ends before its header says
prints a warning with the frames read and the frames declared (--strict
makes it a failure).

options:
  -s, --set NAME=VALUE[,NAME=VALUE...]  set parameters by the names the
                                    plug-in reports (High, HMid, LMid, Bass)
                                    or by index, values 0..1; may be
                                    repeated (see below)
  --preset FILE.fxp                 load a preset first (--set values win)
  -o, --output OUT|FOLDER           the output file, or the folder for many
  -b, --bits 16|24|32|float|double  the output's sample format
  --format CONTAINER[:ENCODING]     the output's format, whatever its name:
                                    wav, w64, rf64, flac, ogg, opus, aiff,
                                    caf, au, raw, mp3; pcm16, pcm24, pcm32,
                                    float, double, vorbis, opus (wav:float)
  --raw RATE,CHANNELS,ENCODING      read IN as header-less samples, e.g.
                                    --raw 48000,2,pcm16
  --block N                         frames per process call (default 512)
  --double                          64-bit processing for any input
  --no-dither                       round integer output without dither
  --sanitize                        make non-finite input samples 0
  --clip-error                      fail (exit 2, no OUT) if anything clips
  --strict                          fail on a truncated or damaged input
  --no-tags                         copy no tags
  -j, --jobs N                      files rendered at once, up to 64
                                    (default: one per core)
  -q, --quiet                       no summary and no progress bar
  --plugin PATH                     the VST 2.4 plug-in (default: the
                                    Ostrelline.so beside this program, else
                                    in the VST folders: ostrelline --help)

Ostrelline's values: a band's gain through the whole cascade is
(value + 0.5)^4, that is 80 log10(value + 0.5) dB: 0.5 is 0 dB, 1.0 is
+14.1 dB and 0 is -24.1 dB (Bass, measured at DC). Where the bands split
follows the sample rate. Each band alone at 0.5, the other three at 0, is
3 dB below its own maximum (Bass: below 0 dB) at, in Hz:
              Bass below   LMid         HMid          High above
  44.1 kHz        31        98 to 330    663 to 2694     5983
  48 kHz          32       101 to 340    680 to 2752     6269
  96 kHz          36       114 to 379    726 to 2802     7705
  192 kHz         27        85 to 280    522 to 1933     5748
(ostrelline response -s Bass=0.5,LMid=0,HMid=0,High=0 -o - prints such a
curve at 44.1 kHz.)

Prints per file the format and why, the processing path, the settings (for
a plug-in of more than eight parameters, each that differs from its
default), per channel the peak and RMS level in dBFS in and out (out: what
the file holds), warnings, and the speed as a multiple of real time. Exits 2
if any file failed; a batch lists each.
)";

namespace {

constexpr int kLargestBlock = 65536;
constexpr int kMostJobs = 64;
// Single files shorter than this get no progress bar.
constexpr double kProgressAfterSeconds = 20.0;

struct RenderPlan : RenderSettings {
    std::vector<std::string> inputs;
    std::string output;
    bool batch = false;
    bool quiet = false;
    int jobs = 0;
};

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFolder(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

RawLayout parseRaw(const std::string& text)
{
    const std::string argument = "--raw " + text;
    const std::size_t first = text.find(','), second = text.find(',', first == std::string::npos ? 0 : first + 1);
    if (first == std::string::npos || second == std::string::npos)
        throw ToolError(argument, "is not RATE,CHANNELS,ENCODING (e.g. 48000,2,pcm16)");
    RawLayout raw;
    raw.sampleRate = static_cast<int>(parseInteger(text.substr(0, first), 1, 1536000, argument + " rate"));
    raw.channels = static_cast<int>(
        parseInteger(text.substr(first + 1, second - first - 1), 1, kMostChannels, argument + " channels"));
    const std::string encoding = text.substr(second + 1);
    const struct {
        const char* name;
        int encoding;
    } encodings[] = {{"pcm8", SF_FORMAT_PCM_S8},  {"pcm16", SF_FORMAT_PCM_16}, {"pcm24", SF_FORMAT_PCM_24},
                     {"pcm32", SF_FORMAT_PCM_32}, {"float", SF_FORMAT_FLOAT},  {"double", SF_FORMAT_DOUBLE}};
    for (const auto& e : encodings)
        if (encoding == e.name)
            raw.encoding = e.encoding;
    if (raw.encoding == 0)
        throw ToolError(argument, "unknown encoding '" + encoding + "' (pcm8, pcm16, pcm24, pcm32, float, double)");
    return raw;
}

RenderPlan parse(Arguments& arguments)
{
    RenderPlan plan;
    std::vector<std::string> files;
    std::string value, output;
    while (!arguments.done()) {
        if (arguments.option("--set", value) || arguments.option("-s", value)) {
            for (const ParameterAssignment& a : parseAssignments(value))
                plan.setting.assignments.push_back(a);
        } else if (arguments.option("--preset", value)) {
            if (plan.setting.presetPath)
                throw ToolError("--preset " + value, "only one preset can be loaded");
            plan.setting.presetPath = value;
        } else if (arguments.option("--output", value) || arguments.option("-o", value)) {
            output = value;
        } else if (arguments.option("--block", value)) {
            plan.block = static_cast<int>(parseInteger(value, 1, kLargestBlock, "--block"));
        } else if (arguments.flag("--double")) {
            plan.wantDouble = true;
        } else if (arguments.option("--format", value)) {
            plan.format.format = value;
        } else if (arguments.option("--bits", value) || arguments.option("-b", value)) {
            plan.format.bits = value;
        } else if (arguments.option("--raw", value)) {
            plan.raw = parseRaw(value);
        } else if (arguments.flag("--no-dither")) {
            plan.dither = false;
        } else if (arguments.flag("--sanitize")) {
            plan.sanitize = true;
        } else if (arguments.flag("--clip-error")) {
            plan.clipError = true;
        } else if (arguments.flag("--strict")) {
            plan.strict = true;
        } else if (arguments.flag("--no-tags")) {
            plan.tags = false;
        } else if (arguments.option("--jobs", value) || arguments.option("-j", value)) {
            plan.jobs = static_cast<int>(parseInteger(value, 1, kMostJobs, "--jobs"));
        } else if (arguments.flag("--quiet") || arguments.flag("-q")) {
            plan.quiet = true;
        } else if (arguments.option("--plugin", value)) {
            plan.pluginPath = value;
        } else {
            files.push_back(arguments.positional());
        }
    }
    if (!output.empty()) {
        plan.inputs = files;
        plan.output = output;
        plan.batch = files.size() > 1 || isFolder(output);
        if (files.empty())
            throw ToolError("render", "needs an input file (see ostrelline render --help)");
        if (files.size() > 1 && !isFolder(output))
            throw ToolError(output, "is not a folder; several inputs go into a folder");
    } else {
        if (files.size() != 2)
            throw ToolError("render", "needs an input and an output file (see ostrelline render --help)");
        plan.inputs = {files[0]};
        plan.output = files[1];
    }
    if (plan.pluginPath.empty())
        plan.pluginPath = defaultPluginPath();
    return plan;
}

// What the extension of a batch's outputs becomes when --format names a container.
std::string batchOutputName(const RenderPlan& plan, const std::string& input)
{
    std::string name = baseName(input);
    if (!plan.format.format.empty()) {
        const std::size_t dot = name.rfind('.');
        name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "."
               + plan.format.format.substr(0, plan.format.format.find(':'));
    }
    std::string folder = plan.output;
    if (folder.back() != '/')
        folder += '/';
    return folder + name;
}

class ProgressBar {
public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    bool shown() const { return shown_; }
    void draw(const Progress& progress, std::size_t files, bool complete = false)
    {
        if (!shown_)
            return;
        const sf_count_t done = progress.framesDone.load(std::memory_order_relaxed);
        const int percent = complete ? 100
                            : progress.framesTotal > 0
                                ? static_cast<int>(std::min<sf_count_t>(100, done * 100 / progress.framesTotal))
                                : 0;
        char bar[41];
        for (int i = 0; i < 40; ++i)
            bar[i] = i < percent * 40 / 100 ? '#' : '.';
        bar[40] = '\0';
        if (files > 1)
            std::fprintf(stderr, "\r[%s] %3d%%  %d of %zu files", bar, percent,
                         progress.filesDone.load(std::memory_order_relaxed), files);
        else
            std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
        drawn_ = true;
    }
    void finish()
    {
        if (drawn_)
            std::fprintf(stderr, "\r%70s\r", "");
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
};

// Frames to expect, for the progress bar, from a quick look at each header.
sf_count_t expectedFrames(const std::vector<std::string>& inputs, double* longestSeconds)
{
    sf_count_t total = 0;
    *longestSeconds = 0.0;
    for (const std::string& path : inputs) {
        if (path == "-")
            continue;
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr)
            continue;
        if (info.frames > 0 && info.frames != SF_COUNT_MAX) {
            total += info.frames;
            if (info.samplerate > 0)
                *longestSeconds = std::max(*longestSeconds, static_cast<double>(info.frames) / info.samplerate);
        }
        sf_close(file);
    }
    return total;
}

} // namespace

int runRender(Arguments& arguments)
{
    RenderPlan plan = parse(arguments);
    if (plan.setting.presetPath)
        plan.setting.preset = readProgramFile(*plan.setting.presetPath);

    std::vector<std::string> outputs;
    if (plan.batch) {
        std::map<std::string, std::string> claimed;
        for (const std::string& input : plan.inputs) {
            if (input == "-")
                throw ToolError("-", "standard input cannot be part of a batch");
            const std::string output = batchOutputName(plan, input);
            const auto [at, fresh] = claimed.emplace(output, input);
            if (!fresh)
                throw ToolError(output, "would be written from both " + at->second + " and " + input);
            outputs.push_back(output);
        }
    } else {
        outputs.push_back(plan.output);
    }

    PluginLibrary library(plan.pluginPath);
    const std::size_t count = plan.inputs.size();
    std::vector<FileReport> reports(count);
    CreationTurns turns(count);
    Progress progress;
    double longest = 0.0;
    progress.framesTotal = expectedFrames(plan.inputs, &longest);
    ProgressBar bar(!plan.quiet && isatty(STDERR_FILENO) == 1 && (plan.batch || longest > kProgressAfterSeconds));

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers =
        std::min<std::size_t>(count, plan.jobs > 0 ? static_cast<std::size_t>(plan.jobs) : cores);
    std::atomic<std::size_t> next{0};
    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[count]);
    for (std::size_t i = 0; i < count; ++i)
        ready[i].store(false, std::memory_order_relaxed);
    auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                renderFile(plan, plan.inputs[i], outputs[i], library, turns, i, progress, reports[i]);
            } catch (const ToolError& e) {
                reports[i].failure = e.what();
            } catch (const std::bad_alloc&) {
                reports[i].failure = outputs[i] + ": out of memory";
            } catch (const std::exception& e) {
                reports[i].failure = outputs[i] + ": " + e.what();
            }
            if (!reports[i].failure.empty())
                progress.filesDone.fetch_add(1, std::memory_order_relaxed);
            ready[i].store(true, std::memory_order_release);
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < workers; ++k)
        threads.emplace_back(work);

    if (!plan.batch) {
        bar.draw(progress, count);
        while (bar.shown() && !ready[0].load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            bar.draw(progress, count);
        }
        threads[0].join();
        bar.draw(progress, count, true);
        bar.finish();
        const FileReport& r = reports[0];
        for (const std::string& w : r.warnings)
            std::fprintf(stderr, "ostrelline: %s\n", w.c_str());
        if (!r.failure.empty())
            throw ToolError("", r.failure);
        if (!plan.quiet)
            std::fputs(r.summary.c_str(), r.summaryToError ? stderr : stdout);
        return 0;
    }

    // Each file's report as soon as it and every file before it are done, so
    // the order is the files' whatever order they finish in; the bar shows
    // the start and the end however quick the middle.
    std::size_t printed = 0, failed = 0;
    bar.draw(progress, count);
    while (printed < count) {
        if (!ready[printed].load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            bar.draw(progress, count);
            continue;
        }
        const FileReport& r = reports[printed++];
        bar.finish();
        for (const std::string& w : r.warnings)
            std::fprintf(stderr, "ostrelline: %s\n", w.c_str());
        if (!r.failure.empty())
            ++failed;
        else if (!plan.quiet)
            std::fputs(r.summary.c_str(), stdout);
        std::fflush(stdout);
        bar.draw(progress, count);
    }
    for (std::thread& t : threads)
        t.join();
    bar.draw(progress, count, true);
    bar.finish();
    if (!plan.quiet || failed > 0)
        std::printf("%zu of %zu files rendered into %s\n", count - failed, count, plan.output.c_str());
    for (const FileReport& r : reports)
        if (!r.failure.empty())
            std::fprintf(stderr, "ostrelline: failed: %s\n", r.failure.c_str());
    return failed > 0 ? kExitFailure : 0;
}

} // namespace ostrelline::tool

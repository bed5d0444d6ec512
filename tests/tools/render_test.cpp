// ostrelline render as people who use sox and ffmpeg expect it, through the
// built executable against the fake gain plug-in (out = in * 2 * Gain): the
// output's name chooses its container, nothing but a regular file is ever
// replaced, the levels are those of the file, faults of the input are told,
// tags are kept, long WAVs become RF64, and a batch survives a bad file.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

using tooltest::exists;
using tooltest::lines;
using tooltest::readBytes;
using tooltest::readSound;
using tooltest::runProgram;
using tooltest::runTool;
using tooltest::ScratchFolder;
using tooltest::Sound;
using tooltest::writeBytes;
using tooltest::writeSound;

namespace {

// A stereo tone at 48 kHz (which every container, Opus too, takes), on the
// 16-bit grid so that lossless containers hand it back exactly.
Sound tone(long frames, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, double level = 0.25)
{
    Sound s;
    s.channels = 2;
    s.sampleRate = 48000;
    s.format = format;
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            s.samples.push_back(std::round(32767.0 * level * std::sin(0.02 * (c + 1) * static_cast<double>(i)))
                                / 32768.0);
    return s;
}

std::vector<std::string> render(const std::vector<std::string>& files, std::vector<std::string> extra = {})
{
    std::vector<std::string> arguments{"render"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    arguments.insert(arguments.end(), {"--plugin", FAKE_NORMAL});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

std::string fileSays(const std::string& path)
{
    return runProgram("file", {"-b", path}).out;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

} // namespace

TEST(Render, TheOutputsExtensionChoosesItsContainerWhateverTheInputs)
{
    ScratchFolder dir;
    const Sound in = tone(4800);
    struct Container {
        const char* extension;
        int format; // as libsndfile reads it back
        const char* fileSays;
        bool lossless;
    };
    const Container outputs[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAVE audio, Microsoft PCM, 16 bit", true},
        {"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAVE audio", true},
        {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, "Wave64", true},
        {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "RF64", true},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC audio bitstream data, 16 bit", true},
        {"Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC", true},
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF audio", true},
        {"aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF audio", true},
        {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, "CoreAudio Format", true},
        {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, "Sun/NeXT audio data: 16-bit linear PCM", true},
        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Vorbis audio", false},
        {"oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Vorbis audio", false},
        {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "Opus audio", false},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "layer III", false},
    };
    // Each lossless container as the input, each container as the output.
    for (const Container& input : outputs) {
        if (!input.lossless || std::strcmp(input.extension, "WAV") == 0 || std::strcmp(input.extension, "Flac") == 0)
            continue;
        Sound source = in;
        source.format = input.format;
        writeSound(dir.file(std::string("in.") + input.extension), source);
        for (const Container& c : outputs) {
            const std::string out = dir.file(std::string("out.") + c.extension);
            const tooltest::RunResult run = runTool(render({dir.file(std::string("in.") + input.extension), out}));
            ASSERT_EQ(run.status, 0) << input.extension << " -> " << c.extension << ": " << run.err;
            EXPECT_TRUE(contains(fileSays(out), c.fileSays)) << c.extension << ": " << fileSays(out);
            const Sound back = readSound(out);
            EXPECT_EQ(back.format, c.format)
                << input.extension << " -> " << c.extension << std::hex << " " << back.format;
            EXPECT_EQ(back.channels, 2);
            EXPECT_EQ(back.sampleRate, 48000);
            if (c.lossless) {
                EXPECT_EQ(back.samples, in.samples) << input.extension << " -> " << c.extension;
            }
            unlink(out.c_str());
        }
    }
    // Header-less: the samples as they are, in the input's sample format.
    ASSERT_EQ(runTool(render({dir.file("in.wav"), dir.file("out.raw")})).status, 0);
    EXPECT_EQ(readBytes(dir.file("out.raw")).size(), in.samples.size() * 2);
    const tooltest::RunResult raw =
        runTool(render({dir.file("out.raw"), dir.file("again.wav"), "--raw", "48000,2,pcm16"}));
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(readSound(dir.file("again.wav")).samples, in.samples);

    // No container in the name: the input's, and the summary says why.
    const tooltest::RunResult kept = runTool(render({dir.file("in.flac"), dir.file("out.take2")}));
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(readSound(dir.file("out.take2")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_TRUE(contains(kept.out, "format: the input's format: '.take2' names no container")) << kept.out;

    // The sample format follows the input unless told; a container that
    // cannot hold the input's is given its usual one and says so.
    struct Bits {
        std::vector<std::string> extra;
        const char* out;
        int format;
        const char* note;
    };
    writeSound(dir.file("float.wav"), tone(4800, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Bits bits[] = {
        {{"--bits", "24"}, "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, ""},
        {{"-b", "float"}, "b.flac.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, ""},
        {{"--bits", "double"}, "b.caf", SF_FORMAT_CAF | SF_FORMAT_DOUBLE, ""},
        {{"--bits", "32"}, "b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, ""},
        {{"--format", "w64:pcm24"}, "b.wav", SF_FORMAT_W64 | SF_FORMAT_PCM_24, ""},
        {{},
         "float.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         "format: 24-bit: FLAC cannot hold the input's 32-bit float samples"},
    };
    for (const Bits& b : bits) {
        const tooltest::RunResult run = runTool(render({dir.file("float.wav"), dir.file(b.out)}, b.extra));
        ASSERT_EQ(run.status, 0) << b.out << ": " << run.err;
        EXPECT_EQ(readSound(dir.file(b.out)).format, b.format) << b.out;
        EXPECT_TRUE(contains(run.out, b.note)) << run.out;
    }
}

TEST(Render, AnEmptyInputGivesAFileEveryReaderOpens)
{
    ScratchFolder dir;
    writeSound(dir.file("empty.wav"), tone(0));
    const struct {
        const char* extension;
        int container;
    } cases[] = {{"flac", SF_FORMAT_FLAC}, {"wav", SF_FORMAT_WAV}, {"aiff", SF_FORMAT_AIFF}, {"caf", SF_FORMAT_CAF},
                 {"au", SF_FORMAT_AU},     {"ogg", SF_FORMAT_OGG}, {"w64", SF_FORMAT_W64}};
    for (const auto& [extension, container] : cases) {
        const std::string out = dir.file(std::string("out.") + extension);
        const tooltest::RunResult run = runTool(render({dir.file("empty.wav"), out, "--format", extension}));
        ASSERT_EQ(run.status, 0) << extension << ": " << run.err;
        const Sound back = readSound(out);
        EXPECT_EQ(back.format & SF_FORMAT_TYPEMASK, container) << extension;
        EXPECT_EQ(back.channels, 2) << extension;
        EXPECT_EQ(back.frames(), 0) << extension;
        // sox insists on AIFF's sound data chunk, which the layout leaves out
        // of a file with no frames.
        if (std::strcmp(extension, "aiff") != 0) {
            const tooltest::RunResult soxi = runProgram("soxi", {"-s", out});
            EXPECT_EQ(soxi.status, 0) << extension << ": " << soxi.err;
        }
    }
}

TEST(Render, NoDeviceFifoOrLinkIsReplacedAndAReplacedFileKeepsItsModeAndOwner)
{
    ScratchFolder dir;
    writeSound(dir.file("in.wav"), tone(4800));
    const Sound expected = tone(4800);

    // A device that seeks takes any container; it stays the device.
    const tooltest::RunResult device = runTool(render({dir.file("in.wav"), "/dev/null"}));
    EXPECT_EQ(device.status, 0) << device.err;
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
    EXPECT_EQ(access("/dev/null", W_OK), 0);

    // A FIFO: a streaming container goes through it in place, to its reader.
    ASSERT_EQ(mkfifo(dir.file("pipe.flac").c_str(), 0644), 0);
    std::vector<unsigned char> received;
    std::thread reader([&] {
        const int fd = open(dir.file("pipe.flac").c_str(), O_RDONLY);
        unsigned char buffer[65536];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            received.insert(received.end(), buffer, buffer + n);
        close(fd);
    });
    const tooltest::RunResult fifo = runTool(render({dir.file("in.wav"), dir.file("pipe.flac")}));
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    if (!S_ISFIFO(modeOf(dir.file("pipe.flac")))) {
        // Replaced: the reader waits on a FIFO nobody will open again.
        reader.detach();
        FAIL() << "the FIFO was replaced";
    }
    reader.join();
    writeBytes(dir.file("received.flac"), received);
    EXPECT_EQ(readSound(dir.file("received.flac")).samples, expected.samples);
    // One that needs seeking is refused before the FIFO is opened.
    ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0644), 0);
    const tooltest::RunResult refused = runTool(render({dir.file("in.wav"), dir.file("pipe.wav")}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(lines(refused.err).size(), 1u) << refused.err;
    EXPECT_TRUE(contains(refused.err, "needs an output that can seek")) << refused.err;
    EXPECT_TRUE(S_ISFIFO(modeOf(dir.file("pipe.wav"))));

    // Standard output: a stream too.
    const tooltest::RunResult toStdout = runTool(render({dir.file("in.wav"), "-", "--format", "au"}));
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    writeBytes(dir.file("stdout.au"), std::vector<unsigned char>(toStdout.out.begin(), toStdout.out.end()));
    EXPECT_EQ(readSound(dir.file("stdout.au")).samples, expected.samples);
    EXPECT_TRUE(contains(toStdout.err, "in.wav -> -")) << "the summary goes to standard error";

    // A symbolic link leads to the file written; the link stays a link, and
    // the file keeps its mode and owner.
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    writeBytes(dir.file("real/target.wav"), {'o', 'l', 'd'});
    ASSERT_EQ(chmod(dir.file("real/target.wav").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(dir.file("real/target.wav").c_str(), 4321, 4322), 0);
    }
    ASSERT_EQ(symlink("real/target.wav", dir.file("link.wav").c_str()), 0);
    const tooltest::RunResult linked = runTool(render({dir.file("in.wav"), dir.file("link.wav")}));
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(S_ISLNK(modeOf(dir.file("link.wav"))));
    EXPECT_EQ(readSound(dir.file("real/target.wav")).samples, expected.samples);
    EXPECT_EQ(modeOf(dir.file("real/target.wav")) & 07777, 0640u);
    struct stat owner {};
    ASSERT_EQ(stat(dir.file("real/target.wav").c_str(), &owner), 0);
    if (root) { // else chown was not ours to make
        EXPECT_EQ(owner.st_uid, 4321u);
        EXPECT_EQ(owner.st_gid, 4322u);
    }
    // A dangling link: its target is created.
    ASSERT_EQ(symlink("real/new.wav", dir.file("dangling.wav").c_str()), 0);
    ASSERT_EQ(runTool(render({dir.file("in.wav"), dir.file("dangling.wav")})).status, 0);
    EXPECT_TRUE(S_ISLNK(modeOf(dir.file("dangling.wav"))));
    EXPECT_EQ(readSound(dir.file("real/new.wav")).samples, expected.samples);
}

TEST(Render, APartialFileLeftByAKilledRunIsRemovedByTheNextRunForTheSameOutput)
{
    ScratchFolder dir;
    writeSound(dir.file("in.wav"), tone(480));
    // The id of a process that has ended, and this one's, which is running.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string abandoned = ".out.wav.partial-" + std::to_string(ended) + "-AbCdEf";
    const std::string running = ".out.wav.partial-" + std::to_string(getpid()) + "-AbCdEf";
    writeBytes(dir.file(abandoned), {'x'});
    writeBytes(dir.file(running), {'x'});
    const tooltest::RunResult run = runTool(render({dir.file("in.wav"), dir.file("out.wav")}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(exists(dir.file(abandoned)));
    EXPECT_TRUE(exists(dir.file(running)));
    EXPECT_TRUE(contains(run.err, abandoned + ", left by a run that was killed")) << run.err;

    // A run killed outright leaves one so named; an interrupted one none.
    const tooltest::RunResult crashed =
        runTool(render({dir.file("in.wav"), dir.file("crash.wav")}, {"--set", "Spare=1", "--block", "64"}));
    EXPECT_EQ(crashed.status, 128 + SIGABRT);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{running, "in.wav", "out.wav"}));
}

TEST(Render, ClippingIsCountedAndTheSummaryShowsTheFilesRealPeak)
{
    ScratchFolder dir;
    Sound in;
    in.channels = 1;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    in.samples = {0.75, -0.75, 0.75, -0.75, 0.25}; // doubled: four of five clip
    writeSound(dir.file("in.wav"), in);
    const tooltest::RunResult run = runTool(render({dir.file("in.wav"), dir.file("out.wav")}, {"--set", "Gain=1"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readSound(dir.file("out.wav")).samples,
              (std::vector<double>{32767.0 / 32768.0, -1.0, 32767.0 / 32768.0, -1.0, 0.5}));
    EXPECT_TRUE(
        contains(run.err, "out.wav: 4 samples clipped (80.00%) in 16-bit; the peak before clipping was 3.52 dBFS"))
        << run.err;
    // Out: the negative full scale, and what the clipped file holds.
    ASSERT_GE(lines(run.out).size(), 6u) << run.out;
    EXPECT_EQ(lines(run.out)[5], "        1     -2.50     -3.35      0.00     -0.71") << run.out;

    const tooltest::RunResult strict =
        runTool(render({dir.file("in.wav"), dir.file("strict.wav")}, {"--set", "Gain=1", "--clip-error"}));
    EXPECT_EQ(strict.status, 2);
    EXPECT_EQ(lines(strict.err).size(), 1u) << strict.err;
    EXPECT_TRUE(contains(strict.err, "4 samples clipped")) << strict.err;
    EXPECT_FALSE(exists(dir.file("strict.wav")));

    // A float file holds the boost as it is: nothing clips.
    const tooltest::RunResult floats =
        runTool(render({dir.file("in.wav"), dir.file("out.caf")}, {"--set", "Gain=1", "--bits", "float"}));
    ASSERT_EQ(floats.status, 0) << floats.err;
    EXPECT_EQ(floats.err, "");
    EXPECT_EQ(readSound(dir.file("out.caf")).samples, (std::vector<double>{1.5, -1.5, 1.5, -1.5, 0.5}));
}

TEST(Render, NonFiniteSamplesAreCountedAndNoneReachesAnIntegerFile)
{
    ScratchFolder dir;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    Sound in;
    in.channels = 1;
    in.samples = {0.5, nan, -0.25, inf, -inf, 0.5};
    writeSound(dir.file("in.wav"), in); // 32-bit float
    struct Case {
        std::vector<std::string> extra;
        const char* out;
        std::vector<double> expected; // NaN where the file holds one
        const char* says;
    };
    const Case cases[] = {
        {{}, "pcm.wav", {0.5, 0.0, -0.25, 0.0, 0.0, 0.5}, "3 non-finite output samples, written as 0"},
        {{"--sanitize"}, "clean.wav", {0.5, 0.0, -0.25, 0.0, 0.0, 0.5}, "made 0 before the plug-in (--sanitize)"},
        {{}, "pcm.flac", {0.5, 0.0, -0.25, 0.0, 0.0, 0.5}, "passed to the plug-in (--sanitize makes them 0)"},
        {{"--bits", "float"}, "float.wav", {0.5, nan, -0.25, inf, -inf, 0.5}, "written as they are"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> extra = c.extra;
        if (std::strcmp(c.out, "float.wav") != 0)
            extra.insert(extra.end(), {"--bits", "16"});
        const tooltest::RunResult run = runTool(render({dir.file("in.wav"), dir.file(c.out)}, extra));
        ASSERT_EQ(run.status, 0) << c.out << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "in.wav: 3 non-finite input samples (NaN or inf)")) << run.err;
        EXPECT_TRUE(contains(run.err, c.says)) << run.err;
        const Sound back = readSound(dir.file(c.out));
        ASSERT_EQ(back.samples.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(back.samples[i])) << c.out << " " << i;
            } else {
                EXPECT_EQ(back.samples[i], c.expected[i]) << c.out << " " << i;
            }
        }
        // Levels from the finite samples only: in peak 0.5, RMS of three.
        EXPECT_TRUE(contains(run.out, "        1     -6.02     -7.27 ")) << run.out;
    }
}

TEST(Render, AnInputCutShortWarnsWithTheFramesReadAgainstTheHeaders)
{
    ScratchFolder dir;
    struct Case {
        const char* name;
        int format;
    };
    const Case cases[] = {
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"cut.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},     {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
        {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        writeSound(dir.file(c.name), tone(48000, c.format, 0.9));
        const long full = static_cast<long>(readBytes(dir.file(c.name)).size());
        ASSERT_EQ(truncate(dir.file(c.name).c_str(), full / 2), 0);
        const tooltest::RunResult run = runTool(render({dir.file(c.name), dir.file("out.wav")}));
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, std::string(c.name) + ": premature end: read ")) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, " frames of the 48000 the header gives")) << c.name << ": " << run.err;
        const tooltest::RunResult strict = runTool(render({dir.file(c.name), dir.file("strict.wav")}, {"--strict"}));
        EXPECT_EQ(strict.status, 2) << c.name;
        EXPECT_EQ(lines(strict.err).size(), 1u) << strict.err;
        EXPECT_TRUE(contains(strict.err, "(--strict)")) << strict.err;
        EXPECT_FALSE(exists(dir.file("strict.wav")));
    }
    // A whole file says nothing.
    writeSound(dir.file("whole.wav"), tone(4800));
    const tooltest::RunResult whole = runTool(render({dir.file("whole.wav"), dir.file("out.wav")}, {"--strict"}));
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.err, "");
}

TEST(Render, StringTagsGoWhereTheContainerHoldsThem)
{
    ScratchFolder dir;
    const Sound in = tone(4800);
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(dir.file("in.flac").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const std::pair<int, const char*> tags[] = {
        {SF_STR_TITLE, "Morning take"}, {SF_STR_ARTIST, "The Test Band"}, {SF_STR_COMMENT, "room mic, no gate"},
        {SF_STR_DATE, "2026-12-23"},    {SF_STR_ALBUM, "Fixtures"},
    };
    for (const auto& [id, value] : tags)
        sf_set_string(file, id, value);
    sf_writef_double(file, in.samples.data(), in.frames());
    sf_close(file);

    for (const char* out : {"out.flac", "out.wav", "out.ogg", "out.aiff", "out.caf", "out.au"}) {
        const tooltest::RunResult run = runTool(render({dir.file("in.flac"), dir.file(out)}));
        ASSERT_EQ(run.status, 0) << out << ": " << run.err;
        SF_INFO back{};
        SNDFILE* written = sf_open(dir.file(out).c_str(), SFM_READ, &back);
        ASSERT_NE(written, nullptr) << out;
        int kept = 0;
        for (const auto& [id, value] : tags) {
            const char* read = sf_get_string(written, id);
            if (read != nullptr) {
                EXPECT_STREQ(read, value) << out;
                ++kept;
            }
        }
        sf_close(written);
        // What the summary says is what the file holds.
        if (kept == 5) {
            EXPECT_TRUE(contains(run.out, "tags: title, artist, comment, date, album copied")) << out << run.out;
        } else {
            EXPECT_TRUE(contains(run.out, " dropped (the container holds no such tag)")) << out << run.out;
        }
        if (std::strcmp(out, "out.flac") == 0 || std::strcmp(out, "out.wav") == 0 || std::strcmp(out, "out.ogg") == 0) {
            EXPECT_EQ(kept, 5) << out;
        }
    }
    ASSERT_EQ(runTool(render({dir.file("in.flac"), dir.file("none.flac")}, {"--no-tags"})).status, 0);
    SF_INFO back{};
    SNDFILE* written = sf_open(dir.file("none.flac").c_str(), SFM_READ, &back);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(sf_get_string(written, SF_STR_TITLE), nullptr);
    sf_close(written);
}

TEST(Render, AWavThatWouldPassFourGibibytesIsWrittenAsRf64)
{
    // A 16-bit mono WAV whose header promises just under 4 GiB of data,
    // holding 1000 frames: rendered as 32-bit float it would need twice that.
    ScratchFolder dir;
    Sound in;
    in.channels = 1;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    for (int i = 0; i < 1000; ++i)
        in.samples.push_back(std::round(8000.0 * std::sin(0.05 * i)) / 32768.0);
    writeSound(dir.file("in.wav"), in);
    std::vector<unsigned char> bytes = readBytes(dir.file("in.wav"));
    const std::string data = "data";
    const auto at = std::search(bytes.begin(), bytes.end(), data.begin(), data.end()) - bytes.begin();
    const std::uint32_t promised = 0xFFFFFF00u;
    for (int i = 0; i < 4; ++i)
        bytes[at + 4 + i] = static_cast<unsigned char>(promised >> (8 * i));
    writeBytes(dir.file("in.wav"), bytes);

    const tooltest::RunResult run = runTool(render({dir.file("in.wav"), dir.file("out.wav")}, {"--bits", "float"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "format: RF64: 8.0 GiB of samples pass the 4 GiB a WAV holds")) << run.out;
    EXPECT_TRUE(contains(fileSays(dir.file("out.wav")), "RF64")) << fileSays(dir.file("out.wav"));
    const Sound out = readSound(dir.file("out.wav"));
    EXPECT_EQ(out.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(out.samples, in.samples);
    EXPECT_TRUE(contains(run.err, "premature end: read 1000 frames of the 2147483520 the header gives")) << run.err;
    EXPECT_EQ(runProgram("soxi", {"-s", dir.file("out.wav")}).out, "1000\n");

    // AIFF and AU cannot grow, and are refused before anything is written.
    for (const char* out : {"out.aiff", "out.au"}) {
        const tooltest::RunResult refused = runTool(render({dir.file("in.wav"), dir.file(out)}, {"--bits", "float"}));
        EXPECT_EQ(refused.status, 2) << out;
        EXPECT_EQ(lines(refused.err).size(), 1u) << refused.err;
        EXPECT_TRUE(contains(refused.err, "holds at most 4 GiB of samples and this output needs 8.0 GiB"))
            << refused.err;
        EXPECT_FALSE(exists(dir.file(out)));
    }
}

TEST(Render, StandardInputIsReadAsAStreamOfUnknownLength)
{
    ScratchFolder dir;
    const Sound in = tone(4800);
    writeSound(dir.file("in.au"), in);
    const std::vector<unsigned char> bytes = readBytes(dir.file("in.au"));
    ASSERT_EQ(mkfifo(dir.file("feed").c_str(), 0644), 0);
    std::thread writer([&] {
        const int fd = open(dir.file("feed").c_str(), O_WRONLY);
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    const tooltest::RunResult run = runTool(render({"-", dir.file("out.wav")}), dir.file("feed"));
    writer.join();
    ASSERT_EQ(run.status, 0) << run.err;
    // RF64 until the end is known, then closed as the WAV it fits in.
    const Sound out = readSound(dir.file("out.wav"));
    EXPECT_TRUE((out.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV
                || (out.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX)
        << std::hex << out.format;
    EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(out.samples, in.samples);
    EXPECT_TRUE(contains(fileSays(dir.file("out.wav")), "WAVE audio"));
    EXPECT_TRUE(contains(run.out, "- -> " + dir.file("out.wav") + "\n  WAV")) << "the summary names what was written\n"
                                                                              << run.out;
}

TEST(Render, ABatchRendersEveryGoodFileInOrderAndListsTheOneThatFailed)
{
    ScratchFolder dir;
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    std::vector<std::string> inputs;
    for (int k = 0; k < 5; ++k) {
        const std::string name = dir.file("take" + std::to_string(k) + (k == 2 ? ".txt" : ".wav"));
        if (k == 2)
            writeBytes(name, {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'});
        else
            writeSound(name, tone(2000 + 700 * k));
        inputs.push_back(name);
    }
    std::vector<std::string> arguments = inputs;
    arguments.insert(arguments.end(), {"-o", dir.file("out"), "-j", "3", "--format", "flac:pcm24"});
    const tooltest::RunResult run = runTool(render(arguments, {"-s", "Gain=0.25"}));
    EXPECT_EQ(run.status, 2);
    for (int k = 0; k < 5; ++k) {
        const std::string out = dir.file("out/take" + std::to_string(k) + ".flac");
        if (k == 2) {
            EXPECT_FALSE(exists(out));
            continue;
        }
        const Sound back = readSound(out);
        const Sound source = tone(2000 + 700 * k);
        ASSERT_EQ(back.samples.size(), source.samples.size());
        for (std::size_t i = 0; i < source.samples.size(); ++i)
            ASSERT_EQ(back.samples[i], source.samples[i] * 0.5) << out << " " << i;
    }
    // The summaries in the order of the files, whatever order they finished.
    std::vector<std::size_t> at;
    for (int k : {0, 1, 3, 4})
        at.push_back(run.out.find("take" + std::to_string(k) + ".wav -> "));
    for (std::size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(at[i], std::string::npos) << run.out;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]);
        }
    }
    EXPECT_TRUE(contains(run.out, "4 of 5 files rendered into " + dir.file("out"))) << run.out;
    EXPECT_TRUE(contains(run.err, "failed: " + inputs[2] + ": cannot read as sound")) << run.err;
    EXPECT_EQ(dir.entries().size(), 6u) << "no partial file is left";

    // On a terminal (script gives the tool one) a bar follows the whole batch.
    const std::string command = tooltest::toolCommandLine() + " render " + inputs[0] + " " + inputs[1] + " -o "
                                + dir.file("out") + " --plugin " + FAKE_NORMAL;
    const tooltest::RunResult terminal = runProgram("script", {"-q", "-c", command, "/dev/null"});
    ASSERT_EQ(terminal.status, 0) << terminal.out;
    EXPECT_TRUE(contains(terminal.out, "] 100%  2 of 2 files")) << terminal.out;
    const tooltest::RunResult quiet = runProgram("script", {"-q", "-c", command + " -q", "/dev/null"});
    EXPECT_EQ(quiet.out, "");
}

TEST(Render, TheSummaryNamesEveryValueChangedFromItsDefaultWhateverTheParameterCount)
{
    ScratchFolder dir;
    writeSound(dir.file("in.wav"), tone(480));
    // Past eight parameters only those changed are listed, each of them.
    const struct {
        const char* set;
        const char* says;
    } cases[] = {
        {"P7=0.25,Gain=0.5", "Fake gain (P7 0.25), 1 instance"},
        {"P11=0,Gain=0.75,P2=1", "Fake gain (Gain 0.75, P2 1, P11 0), 1 instance"},
        {"Gain=0.5", "Fake gain (default settings), 1 instance"},
    };
    for (const auto& c : cases) {
        const tooltest::RunResult run = runTool(
            {"render", dir.file("in.wav"), dir.file("m.wav"), "--plugin", FAKE_MANY_PARAMETERS, "--set", c.set});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.out, c.says)) << run.out;
    }
}

TEST(Render, SmallConventions)
{
    ScratchFolder dir;
    writeSound(dir.file("in.wav"), tone(480));
    const tooltest::RunResult version = runTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("ostrelline ", 0), 0u) << version.out;
    EXPECT_EQ(runTool({"render", "--version"}).out, version.out);

    const tooltest::RunResult quiet =
        runTool(render({dir.file("in.wav"), "-o", dir.file("q.wav"), "-q", "-s", "Gain=0.25"}));
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(readSound(dir.file("q.wav")).samples[1], tone(480).samples[1] * 0.5);

    const tooltest::RunResult csv = runTool({"response", "--plugin", FAKE_NORMAL, "-s", "Gain=0.25", "-o", "-"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(lines(csv.out).size(), 401u);
    EXPECT_EQ(lines(csv.out)[0], "frequency_hz,\"Gain 0.25, Spare 0.5 (dB)\"");
    EXPECT_TRUE(contains(csv.err, "-: 1 curve, 400 frequencies")) << csv.err;
}

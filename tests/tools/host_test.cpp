// The host's own behaviour, through the built executable, against the fake
// gain plug-ins: out = in * 2 * Gain, so Gain 0.5 hands every sample back
// unchanged and any mix-up of channels, blocks or formats shows exactly.
#include "tool_runner.h"
#include "tools/fxp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace tooltest;

namespace {

// Every channel its own tone and level, every value exact in float.
Sound tones(int channels, long frames, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    Sound s;
    s.channels = channels;
    s.format = format;
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.samples.push_back(std::round(32768.0 * 0.1 * (c + 1) * std::sin(0.01 * (c + 2) * static_cast<double>(i)))
                                / 32768.0);
    return s;
}

std::vector<unsigned char> presetFor(std::int32_t uniqueId, float gain)
{
    ostrelline::tool::FxProgram p;
    p.kind = ostrelline::tool::FxProgram::Kind::Parameters;
    p.uniqueId = uniqueId;
    p.parameterCount = 2;
    p.parameters = {gain, 0.5f};
    p.name = "Made by a test";
    return ostrelline::tool::encodeProgram(p);
}

constexpr std::int32_t kFakeId = 0x466B4571;  // 'FkEq'
constexpr std::int32_t kOtherId = 0x74727678; // 'trvx'

std::string substitute(std::string text, const std::map<std::string, std::string>& names)
{
    for (const auto& [key, value] : names) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

} // namespace

TEST(CommandLineHost, EveryFailureExitsTwoWithOneLineNamingTheCulpritAndLeavesNoFileBehind)
{
    ScratchFolder dir;
    writeSound(dir.file("in.wav"), tones(2, 2000));
    tooltest::writeBytes(dir.file("text.txt"), {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd', '\n'});
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    tooltest::writeBytes(dir.file("good.fxp"), presetFor(kFakeId, 0.3f));
    tooltest::writeBytes(dir.file("other.fxp"), presetFor(kOtherId, 0.3f));
    std::vector<unsigned char> cut = presetFor(kFakeId, 0.3f);
    cut.resize(cut.size() - 2);
    tooltest::writeBytes(dir.file("cut.fxp"), cut);
    std::vector<unsigned char> bank = presetFor(kFakeId, 0.3f);
    bank[8] = 'F', bank[9] = 'x', bank[10] = 'B', bank[11] = 'k';
    tooltest::writeBytes(dir.file("bank.fxp"), bank);
    const std::vector<unsigned char> inBefore = tooltest::readBytes(dir.file("in.wav"));
    const std::vector<std::string> before = dir.entries();

    const std::map<std::string, std::string> names{
        {"{dir}", dir.path()},
        {"{fake}", FAKE_NORMAL},
        {"{no-entry}", FAKE_NO_ENTRY},
        {"{null-entry}", FAKE_NULL_ENTRY},
        {"{synth}", FAKE_SYNTH},
        {"{bad-magic}", FAKE_BAD_MAGIC},
        {"{no-outputs}", FAKE_NO_OUTPUTS},
    };
    struct Case {
        std::vector<std::string> arguments;
        const char* says; // with {dir} and the plug-in names filled in
    };
    const std::string in = "{dir}/in.wav", out = "{dir}/out.wav", fake = "{fake}";
    const Case cases[] = {
        // the input
        {{"render", "{dir}/missing.wav", out, "--plugin", fake}, "{dir}/missing.wav: cannot open"},
        {{"render", "{dir}/text.txt", out, "--plugin", fake}, "{dir}/text.txt: cannot read as sound"},
        {{"render", "{dir}/sub", out, "--plugin", fake}, "{dir}/sub: not a sound file"},
        // the plug-in
        {{"render", in, out, "--plugin", "{dir}/none.so"}, "{dir}/none.so: cannot open plug-in"},
        {{"render", in, out, "--plugin", "{dir}/text.txt"}, "{dir}/text.txt: cannot load plug-in"},
        {{"render", in, out, "--plugin", "{no-entry}"}, "{no-entry}: not a VST 2.4 plug-in"},
        {{"render", in, out, "--plugin", "{null-entry}"}, "{null-entry}: the plug-in's entry returned no effect"},
        {{"render", in, out, "--plugin", "{synth}"}, "{synth}: is an instrument, not an effect"},
        {{"render", in, out, "--plugin", "{bad-magic}"}, "{bad-magic}: not a VST 2.4 effect (the record's magic"},
        {{"render", in, out, "--plugin", "{no-outputs}"}, "{no-outputs}: is not an effect"},
        // parameters
        {{"render", in, out, "--plugin", fake, "--set", "Volume=0.5"},
         "--set Volume=0.5: no parameter named 'Volume' (the plug-in has Gain, Spare)"},
        {{"render", in, out, "--plugin", fake, "--set", "Gain=1.5"},
         "--set Gain=1.5: '1.5' is not a number from 0 to 1"},
        {{"render", in, out, "--plugin", fake, "--set", "Gain=-0.1"}, "--set Gain=-0.1: "},
        {{"render", in, out, "--plugin", fake, "--set", "Gain=loud"}, "--set Gain=loud: "},
        {{"render", in, out, "--plugin", fake, "--set", "Gain=nan"}, "--set Gain=nan: "},
        {{"render", in, out, "--plugin", fake, "--set", "Gain="}, "--set Gain=: "},
        {{"render", in, out, "--plugin", fake, "--set", "Gain"}, "--set Gain: 'Gain' is not NAME=VALUE"},
        {{"render", in, out, "--plugin", fake, "--set", "Gain=0.2,=0.3"},
         "--set Gain=0.2,=0.3: '=0.3' is not NAME=VALUE"},
        {{"render", in, out, "--plugin", fake, "--set", "2=0.5"}, "--set 2=0.5: no parameter 2"},
        {{"render", in, out, "--plugin", fake, "--set"}, "--set: needs a value"},
        // presets
        {{"render", in, out, "--plugin", fake, "--preset", "{dir}/other.fxp"},
         "{dir}/other.fxp: preset for plug-in 'trvx', not for this one ('FkEq')"},
        {{"render", in, out, "--plugin", fake, "--preset", "{dir}/cut.fxp"}, "{dir}/cut.fxp: the header counts"},
        {{"render", in, out, "--plugin", fake, "--preset", "{dir}/bank.fxp"}, "{dir}/bank.fxp: a bank of programs"},
        {{"render", in, out, "--plugin", fake, "--preset", "{dir}/in.wav"}, "{dir}/in.wav: not a VST preset"},
        {{"render", in, out, "--plugin", fake, "--preset", "{dir}/none.fxp"}, "{dir}/none.fxp: cannot open preset"},
        {{"render", in, out, "--plugin", fake, "--preset", "{dir}/good.fxp", "--preset", "{dir}/good.fxp"},
         "--preset {dir}/good.fxp: only one preset"},
        // the output
        {{"render", in, in, "--plugin", fake}, "{dir}/in.wav: is the same file as the input"},
        {{"render", in, "{dir}/sub", "--plugin", fake}, "{dir}/sub: is a folder"},
        {{"render", in, "{dir}/nowhere/out.wav", "--plugin", fake}, "{dir}/nowhere/out.wav: cannot create the file"},
        {{"render", in, out, "--plugin", fake, "--format", "mp9"}, "--format mp9: unknown container 'mp9'"},
        {{"render", in, out, "--plugin", fake, "--format", "wav:vorbis"},
         "--format wav:vorbis: WAV cannot hold Vorbis samples"},
        {{"render", in, out, "--plugin", fake, "--format", "wav:fancy"}, "--format wav:fancy: unknown encoding"},
        {{"render", in, "{dir}/out.flac", "--plugin", fake, "--bits", "float"},
         "{dir}/out.flac: FLAC cannot hold 32-bit float samples (--bits float)"},
        {{"render", in, "{dir}/out.ogg", "--plugin", fake, "-b", "16"},
         "{dir}/out.ogg: Ogg cannot hold 16-bit samples"},
        {{"render", in, out, "--plugin", fake, "--bits", "12"}, "--bits 12: is not one of 16, 24, 32, float, double"},
        {{"render", in, "{dir}/in2.wav", "-o", "{dir}/text.txt", "--plugin", fake},
         "{dir}/text.txt: is not a folder; several inputs go into a folder"},
        {{"render", in, in, "-o", "{dir}/sub", "--plugin", fake}, "{dir}/sub/in.wav: would be written from both"},
        {{"render", "-", "{dir}/sub", "-o", "{dir}/sub", "--plugin", fake},
         "-: standard input cannot be part of a batch"},
        {{"render", "{dir}/text.txt", out, "--plugin", fake, "--raw", "48000,2"},
         "--raw 48000,2: is not RATE,CHANNELS"},
        {{"render", in, out, "--plugin", fake, "-j", "0"}, "--jobs: '0' is not a whole number from 1 to 64"},
        // the command line
        {{"render", in, out, "--plugin", fake, "--block", "0"}, "--block: '0' is not a whole number from 1 to 65536"},
        {{"render", in, out, "--plugin", fake, "--block", "100000"}, "--block: "},
        {{"render", in, "--plugin", fake}, "render: needs an input and an output file"},
        {{"render", in, out, "--plugin", fake, "--loud"}, "--loud: unknown option"},
        {{"frobnicate"}, "frobnicate: unknown job"},
        {{"response", "-o", "{dir}/out.txt", "--plugin", fake},
         "{dir}/out.txt: the output must end in .png, .svg or .csv"},
        {{"response", "--plugin", fake}, "response: needs an output file"},
        {{"response", "-o", "{dir}/out.png", "--plugin", fake, "--rate", "10"},
         "--rate: '10' is not a number from 1000"},
        {{"response", "-o", "{dir}/out.png", "--plugin", fake, "--size", "10x10"}, "--size width: '10'"},
        {{"response", "-o", "{dir}/out.png", "--plugin", fake, "--size", "big"}, "--size big: is not WIDTHxHEIGHT"},
        {{"response", "-o", "{dir}/out.png", "--plugin", fake, "--set", "Gain=2"}, "--set Gain=2: "},
        {{"response", "-o", "{dir}/out.csv", "--plugin", fake, "--preset", "{dir}/good.fxp", "--preset",
          "{dir}/good.fxp"},
         "--preset {dir}/good.fxp: only one preset per curve (use --compare"},
        {{"response", "-o", "{dir}/out.png", "--plugin", fake, "--compare"},
         "--compare: needs --set groups or presets"},
        {{"response", "-o", "{dir}/out.png", "--plugin", "{synth}"}, "{synth}: is an instrument"},
        {{"response", "{dir}/out.png", "--plugin", fake},
         "{dir}/out.png: unexpected argument (the output goes after -o)"},
        {{"preset", "save", "{dir}/out.fxp", "--plugin", fake, "--set", "Nope=1"}, "--set Nope=1: no parameter named"},
        {{"preset", "save", "{dir}/out.fxp", "--plugin", fake, "--preset", "{dir}/other.fxp"},
         "{dir}/other.fxp: preset for plug-in 'trvx'"},
        {{"preset", "save", "--plugin", fake}, "preset save: needs the file to write"},
        {{"preset", "show", "{dir}/cut.fxp"}, "{dir}/cut.fxp: the header counts"},
        {{"preset", "load", "{dir}/other.fxp", "--plugin", fake}, "{dir}/other.fxp: preset for plug-in 'trvx'"},
        {{"preset", "load", "--plugin", fake}, "preset load: needs a preset file"},
        {{"preset", "rename", "x.fxp"}, "preset rename: unknown; use save, show or load"},
        {{"preset"}, "preset: needs save, show or load"},
        {{"info", "--plugin", "{null-entry}"}, "{null-entry}: the plug-in's entry returned no effect"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        std::string shown;
        for (const std::string& a : c.arguments) {
            arguments.push_back(substitute(a, names));
            shown += " " + a;
        }
        const tooltest::RunResult result = runTool(arguments);
        const std::string says = substitute(c.says, names);
        EXPECT_EQ(result.status, 2) << shown << "\n" << result.err;
        EXPECT_EQ(lines(result.err).size(), 1u) << shown << "\n" << result.err;
        EXPECT_NE(result.err.find("ostrelline: " + says), std::string::npos)
            << shown << "\nsays: " << result.err << "wanted: " << says;
        EXPECT_EQ(dir.entries(), before) << shown << " left a file behind";
    }
    EXPECT_EQ(tooltest::readBytes(dir.file("in.wav")), inBefore);
}

TEST(CommandLineHost, AFailedRunLeavesAnExistingOutputAsItWas)
{
    ScratchFolder dir;
    writeSound(dir.file("in.wav"), tones(2, 3000));
    tooltest::writeBytes(dir.file("out.wav"), {'k', 'e', 'e', 'p'});
    // Refused before anything is written, and killed by a crashing plug-in
    // in the middle of the file.
    const tooltest::RunResult refused =
        runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin", FAKE_NORMAL, "--set", "Nope=1"});
    EXPECT_EQ(refused.status, 2);
    const tooltest::RunResult crashed = runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin",
                                                 FAKE_NORMAL, "--set", "Spare=1", "--block", "256"});
    EXPECT_EQ(crashed.status, 128 + SIGABRT) << crashed.err;
    EXPECT_EQ(tooltest::readBytes(dir.file("out.wav")), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST(CommandLineHost, ARenderOverAnExistingFileKeepsItsMode)
{
    ScratchFolder dir;
    writeSound(dir.file("in.wav"), tones(2, 300));
    for (mode_t mode : {0640, 0600, 0664}) {
        tooltest::writeBytes(dir.file("out.wav"), {'o', 'l', 'd'});
        ASSERT_EQ(chmod(dir.file("out.wav").c_str(), mode), 0);
        ASSERT_EQ(runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin", FAKE_NORMAL}).status, 0);
        struct stat info {};
        ASSERT_EQ(stat(dir.file("out.wav").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

TEST(CommandLineHost, EveryChannelComesBackOnItsOwnChannelWhateverTheChannelCount)
{
    ScratchFolder dir;
    for (int channels : {1, 2, 3, 5, 8}) {
        const Sound in = tones(channels, 3000);
        writeSound(dir.file("in.wav"), in);
        for (const char* gain : {"0.5", "0.25"}) {
            const tooltest::RunResult run = runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin",
                                                     FAKE_NORMAL, "--set", std::string("Gain=") + gain});
            ASSERT_EQ(run.status, 0) << run.err;
            const Sound out = readSound(dir.file("out.wav"));
            ASSERT_EQ(out.channels, channels);
            ASSERT_EQ(out.frames(), in.frames());
            const double factor = 2.0 * std::stod(gain);
            for (std::size_t i = 0; i < in.samples.size(); ++i)
                ASSERT_EQ(out.samples[i], in.samples[i] * factor)
                    << channels << " channels, Gain " << gain << ", channel " << i % channels;
        }
    }
}

TEST(CommandLineHost, BlocksOfAnySizeGiveTheSameFileAndNeverExceedTheSizeGiven)
{
    ScratchFolder dir;
    const Sound in = tones(2, 5000);
    writeSound(dir.file("in.wav"), in);
    // The fake aborts on a block longer than it was told.
    for (const char* block : {"1", "7", "512", "4096", "65536"}) {
        const tooltest::RunResult run = runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin",
                                                 FAKE_NORMAL, "--block", block, "--set", "Gain=0.25"});
        ASSERT_EQ(run.status, 0) << "block " << block << ": " << run.err;
        const Sound out = readSound(dir.file("out.wav"));
        ASSERT_EQ(out.samples.size(), in.samples.size());
        for (std::size_t i = 0; i < in.samples.size(); ++i)
            ASSERT_EQ(out.samples[i], in.samples[i] * 0.5) << "block " << block << ", sample " << i;
    }
}

TEST(CommandLineHost, TheOutputKeepsTheInputsFormatUnlessToldOtherwise)
{
    ScratchFolder dir;
    const Sound in = tones(2, 3000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeSound(dir.file("in.wav"), in);
    struct Case {
        std::vector<std::string> format;
        int expected;
    };
    const Case cases[] = {
        {{}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {{"--format", "wav:float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {{"--format", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {{"--format=aiff:pcm24"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {{"--format", "caf"}, SF_FORMAT_CAF | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"render", dir.file("in.wav"), dir.file("out.snd"), "--plugin", FAKE_NORMAL};
        arguments.insert(arguments.end(), c.format.begin(), c.format.end());
        const tooltest::RunResult run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound out = readSound(dir.file("out.snd"));
        EXPECT_EQ(out.format, c.expected) << std::hex << out.format;
        // Lossless all: 16-bit samples through unity gain come back as they were.
        ASSERT_EQ(out.samples.size(), in.samples.size());
        for (std::size_t i = 0; i < in.samples.size(); ++i)
            ASSERT_EQ(out.samples[i], in.samples[i]) << std::hex << c.expected << std::dec << " sample " << i;
    }
    // Ogg Vorbis is lossy: only the shape is kept.
    const tooltest::RunResult ogg =
        runTool({"render", dir.file("in.wav"), dir.file("out.ogg"), "--plugin", FAKE_NORMAL, "--format", "ogg"});
    ASSERT_EQ(ogg.status, 0) << ogg.err;
    const Sound out = readSound(dir.file("out.ogg"));
    EXPECT_EQ(out.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    EXPECT_EQ(out.channels, 2);
}

TEST(CommandLineHost, ABoostPastFullScaleInAnIntegerFileClipsInsteadOfWrappingRound)
{
    ScratchFolder dir;
    Sound in;
    in.channels = 1;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    in.samples = {0.75, -0.75, 0.25, -0.25};
    writeSound(dir.file("in.wav"), in);
    const tooltest::RunResult run =
        runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin", FAKE_NORMAL, "--set", "Gain=1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound out = readSound(dir.file("out.wav"));
    EXPECT_EQ(out.samples, (std::vector<double>{32767.0 / 32768.0, -1.0, 0.5, -0.5}));
}

TEST(CommandLineHost, IntegerSamplesNearFullScaleComeBackUnchangedThroughUnityGain)
{
    // Scaled by 32767 on the way out but 32768 on the way in, they would each
    // lose a step.
    ScratchFolder dir;
    Sound in;
    in.channels = 1;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    in.samples = {32767.0 / 32768.0, -1.0, 30001.0 / 32768.0, -30001.0 / 32768.0, 16385.0 / 32768.0};
    writeSound(dir.file("in.wav"), in);
    const tooltest::RunResult run =
        runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin", FAKE_NORMAL});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readSound(dir.file("out.wav")).samples, in.samples);
}

TEST(CommandLineHost, DoubleProcessingFallsBackToThirtyTwoBitsWhenThePluginHasNone)
{
    ScratchFolder dir;
    const Sound in = tones(2, 2000);
    writeSound(dir.file("in.wav"), in);
    const tooltest::RunResult run = runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin",
                                             FAKE_NO_DOUBLE, "--double", "--set", "Gain=0.25"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("has no 64-bit processing; rendering with 32-bit"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("32-bit"), std::string::npos) << run.out;
    const Sound out = readSound(dir.file("out.wav"));
    for (std::size_t i = 0; i < in.samples.size(); ++i)
        ASSERT_EQ(out.samples[i], in.samples[i] * 0.5);
}

TEST(CommandLineHost, APluginWithOnlyTheOldEntryNameLoads)
{
    const tooltest::RunResult run = runTool({"info", "--plugin", FAKE_OLD_ENTRY_NAME});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("effect      Fake gain"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("unique id   'FkEq', version 3"), std::string::npos) << run.out;
}

TEST(CommandLineHost, ThePresetOfARenderActsAsItsValuesWouldAndSetValuesWinOverIt)
{
    ScratchFolder dir;
    const Sound in = tones(2, 2000);
    writeSound(dir.file("in.wav"), in);
    tooltest::writeBytes(dir.file("quiet.fxp"), presetFor(kFakeId, 0.125f));
    struct Case {
        std::vector<std::string> extra;
        double factor;
    };
    const Case cases[] = {
        {{"--preset", dir.file("quiet.fxp")}, 0.25},
        {{"--set", "Gain=0.375", "--preset", dir.file("quiet.fxp")}, 0.75},
        {{"--set", "0=0.375"}, 0.75},
        {{"--set", "gain=0.375"}, 0.75},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin", FAKE_NORMAL};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const tooltest::RunResult run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound out = readSound(dir.file("out.wav"));
        for (std::size_t i = 0; i < in.samples.size(); ++i)
            ASSERT_EQ(out.samples[i], in.samples[i] * c.factor) << c.extra[1];
    }
}

TEST(CommandLineHost, TheSummaryGivesEachChannelsLevelsInDecibelsAndTheSpeed)
{
    ScratchFolder dir;
    Sound in;
    in.channels = 2;
    for (int i = 0; i < 4410; ++i) {
        in.samples.push_back(i % 2 == 0 ? 0.5 : -0.5); // peak and RMS -6.02 dBFS
        in.samples.push_back(0.0);
    }
    writeSound(dir.file("in.wav"), in);
    const tooltest::RunResult run =
        runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--plugin", FAKE_NORMAL, "--set", "Gain=0.25"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 7u) << run.out;
    EXPECT_NE(run.out.find("2 channels at 44100 Hz, 0.100 s"), std::string::npos) << run.out;
    EXPECT_EQ(out[4], "        1     -6.02     -6.02    -12.04    -12.04") << run.out;
    EXPECT_EQ(out[5], "        2      -inf      -inf      -inf      -inf") << run.out;
    EXPECT_NE(out[6].find("real time"), std::string::npos) << run.out;
}

TEST(CommandLineHost, TheMeasuredResponseOfAPureGainIsFlatAtThatGain)
{
    ScratchFolder dir;
    for (const char* plugin : {FAKE_NORMAL, FAKE_NO_DOUBLE}) {
        const tooltest::RunResult run =
            runTool({"response", "--plugin", plugin, "--set", "Gain=0.25", "--rate", "48000", "-o", dir.file("r.csv")});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<unsigned char> csv = tooltest::readBytes(dir.file("r.csv"));
        const std::vector<std::string> rows = lines(std::string(csv.begin(), csv.end()));
        ASSERT_EQ(rows.size(), 401u);
        EXPECT_EQ(rows[0], "frequency_hz,\"Gain 0.25, Spare 0.5 (dB)\"");
        EXPECT_EQ(rows[1].substr(0, rows[1].find(',')), "10.000000");
        EXPECT_EQ(rows[400].substr(0, rows[400].find(',')), "24000.000000");
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_NEAR(std::stod(rows[i].substr(rows[i].find(',') + 1)), 20 * std::log10(0.5), 1e-6) << rows[i];
    }
}

TEST(CommandLineHost, EveryJobHasHelpThatNeedsNoPlugin)
{
    for (const char* job : {"render", "response", "preset", "info"}) {
        const tooltest::RunResult run = runTool({job, "--help", "--plugin", "/nonexistent.so"});
        EXPECT_EQ(run.status, 0) << job;
        EXPECT_EQ(run.out.rfind(std::string("usage: ostrelline ") + job, 0), 0u) << run.out;
    }
    const tooltest::RunResult overview = runTool({"--help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_NE(overview.out.find("render IN OUT"), std::string::npos);
    const tooltest::RunResult bare = runTool({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("usage: ostrelline JOB"), std::string::npos);
}

// The real plug-in through the tool, as a user runs it: renders equal the
// engine called directly, neutral settings pass audio through, a constant
// settles to the bass gain, the measured response matches the filters'
// transfer functions, presets survive a round trip bit for bit, and the
// pictures decode.
#include "tool_runner.h"

#include "engine/coefficients.h"
#include "engine/stereo.h"
#include "float_bits.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <sstream>

using ostrelline::testing::toBits32;

using tooltest::lines;
using tooltest::readBytes;
using tooltest::readCsv;
using tooltest::readSound;
using tooltest::runTool;
using tooltest::ScratchFolder;
using tooltest::Sound;
using tooltest::writeSound;

namespace {

const std::string kPlugin = OSTRELLINE_PLUGIN;

std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8)
           | std::uint32_t(b[at + 3]);
}

std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16)
           | (std::uint32_t(b[at + 3]) << 24);
}

// Music-like test material: tones, a decaying burst and stretches of digital
// silence (where the guard and dither act), every value a float.
Sound material(int channels, long frames)
{
    Sound s;
    s.channels = channels;
    std::uint32_t word = 12345;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            word = word * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(word >> 8) / 8388608.0 - 1.0) * std::exp(-0.002 * (i % 3000));
            const double tone = 0.3 * std::sin(0.003 * (c + 1) * static_cast<double>(i));
            const bool silent = (i / 1000) % 4 == 3;
            s.samples.push_back(silent ? 0.0 : static_cast<float>(tone + 0.2 * noise));
        }
    }
    return s;
}

struct Values {
    float high, hmid, lmid, bass;
};

std::vector<std::string> setArguments(const Values& v)
{
    std::ostringstream text;
    text.precision(9);
    text << "High=" << v.high << ",HMid=" << v.hmid << ",LMid=" << v.lmid << ",Bass=" << v.bass;
    return {"--set", text.str()};
}

// What the plug-in's loops give when called directly, the instances made in
// the order the tool makes them: one per pair, a lone last channel feeding
// both inputs of its pair. A fresh process's rand() starts as after srand(1).
template <typename Sample>
std::vector<double> engineRender(const Sound& in, const Values& v, int block)
{
    std::srand(1);
    const int pairs = (in.channels + 1) / 2;
    std::vector<ostrelline::StereoState> states(pairs);
    for (auto& state : states)
        ostrelline::seedStereo(state);
    const ostrelline::EqCoefficients coefficients = ostrelline::computeCoefficients(
        static_cast<double>(static_cast<float>(in.sampleRate)), v.high, v.hmid, v.lmid, v.bass);
    const long frames = in.frames();
    std::vector<std::vector<Sample>> channel(in.channels, std::vector<Sample>(frames));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < in.channels; ++c)
            channel[c][i] = static_cast<Sample>(in.samples[i * in.channels + c]);
    std::vector<std::vector<Sample>> result(in.channels, std::vector<Sample>(frames));
    std::vector<Sample> spare(frames);
    for (long start = 0; start < frames; start += block) {
        const auto n = static_cast<std::int32_t>(std::min<long>(block, frames - start));
        for (int p = 0; p < pairs; ++p) {
            const int left = 2 * p, right = std::min(2 * p + 1, in.channels - 1);
            Sample* outRight = right != left ? result[right].data() + start : spare.data() + start;
            ostrelline::processStereo(states[p], coefficients, channel[left].data() + start,
                                      channel[right].data() + start, result[left].data() + start, outRight, n);
        }
    }
    std::vector<double> interleaved;
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < in.channels; ++c)
            interleaved.push_back(static_cast<double>(result[c][i]));
    return interleaved;
}

// The transfer function of the whole cascade, written from the section's
// recurrence
//     level[n] = (1 - K)(level[n-1] + slew[n-1]) + K x[n]
//     slew[n]  = (K/2)(x[n] - level[n-1] + slew[n-1])
// solved for level/x at z = e^{jw}, and the band split's telescoping sums.
double cascadeDb(const ostrelline::EqCoefficients& c, double frequency, double rate)
{
    using Complex = std::complex<double>;
    const Complex q = std::polar(1.0, -2.0 * M_PI * frequency / rate); // z^-1
    auto section = [&](double K) {
        // (1 - (1-K)q) L - (1-K)q S = K ;  (K/2)q L + (1 - (K/2)q) S = K/2
        const Complex a = 1.0 - (1.0 - K) * q, b = -(1.0 - K) * q, d = (K / 2) * q, e = 1.0 - (K / 2) * q;
        return (K * e - b * (K / 2)) / (a * e - b * d);
    };
    const Complex h1 = section(c.coeffUpper), h2 = section(c.coeffMiddle), h3 = section(c.coeffLower);
    const Complex stage = c.gainHigh * (1.0 - h1) + c.gainHMid * (h1 - h1 * h2) + c.gainLMid * (h1 * h2 - h1 * h2 * h3)
                          + c.gainBass * (h1 * h2 * h3);
    return 20.0 * std::log10(std::pow(std::abs(stage), 8));
}

} // namespace

TEST(OstrellineThroughTheTool, ARenderEqualsTheEngineCalledDirectlyBitForBit)
{
    ScratchFolder dir;
    const Values v{0.7f, 0.35f, 0.6f, 0.8f};
    for (int channels : {1, 2, 3}) {
        const Sound in = material(channels, 9000);
        writeSound(dir.file("in.wav"), in);
        for (int block : {512, 100}) {
            std::vector<std::string> arguments{"render", dir.file("in.wav"), dir.file("out.wav"), "--block",
                                               std::to_string(block)};
            const std::vector<std::string> set = setArguments(v);
            arguments.insert(arguments.end(), set.begin(), set.end());
            const tooltest::RunResult single = runTool(arguments);
            ASSERT_EQ(single.status, 0) << single.err;
            const std::vector<double> expected = engineRender<float>(in, v, block);
            const Sound out = readSound(dir.file("out.wav"));
            ASSERT_EQ(out.channels, channels);
            ASSERT_EQ(out.samples.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(toBits32(static_cast<float>(out.samples[i])), toBits32(static_cast<float>(expected[i])))
                    << "32-bit, " << channels << " channels, block " << block << ", sample " << i;

            arguments.insert(arguments.end(), {"--double", "--format", "wav:double"});
            const tooltest::RunResult twice = runTool(arguments);
            ASSERT_EQ(twice.status, 0) << twice.err;
            EXPECT_NE(twice.out.find("64-bit"), std::string::npos);
            const std::vector<double> expectedDouble = engineRender<double>(in, v, block);
            const Sound outDouble = readSound(dir.file("out.wav"));
            ASSERT_EQ(outDouble.samples.size(), expectedDouble.size());
            for (std::size_t i = 0; i < expectedDouble.size(); ++i)
                ASSERT_EQ(outDouble.samples[i], expectedDouble[i])
                    << "64-bit, " << channels << " channels, block " << block << ", sample " << i;
        }
    }
}

TEST(OstrellineThroughTheTool, NeutralSettingsHandTheAudioBackWithinTheFloatDither)
{
    ScratchFolder dir;
    Sound pcm = material(2, 20000);
    pcm.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    for (double& x : pcm.samples)
        x = std::round(x * 32768.0) / 32768.0;
    writeSound(dir.file("pcm.wav"), pcm);
    const tooltest::RunResult run = runTool({"render", dir.file("pcm.wav"), dir.file("pcm-out.wav"), "--no-dither"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Far below half a 16-bit step: rounded, every sample comes back as it was.
    EXPECT_EQ(readSound(dir.file("pcm-out.wav")).samples, pcm.samples);
    // The default dither moves a sample by at most one step, and moves some.
    const tooltest::RunResult dithered = runTool({"render", dir.file("pcm.wav"), dir.file("pcm-out.wav")});
    ASSERT_EQ(dithered.status, 0) << dithered.err;
    const Sound withDither = readSound(dir.file("pcm-out.wav"));
    ASSERT_EQ(withDither.samples.size(), pcm.samples.size());
    std::size_t moved = 0;
    for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
        ASSERT_LE(std::fabs(withDither.samples[i] - pcm.samples[i]), 1.0 / 32768.0) << i;
        moved += withDither.samples[i] != pcm.samples[i];
    }
    EXPECT_GT(moved, 100u);

    const Sound in = material(2, 20000);
    writeSound(dir.file("float.wav"), in);
    const tooltest::RunResult floats = runTool({"render", dir.file("float.wav"), dir.file("float-out.wav")});
    ASSERT_EQ(floats.status, 0) << floats.err;
    const Sound out = readSound(dir.file("float-out.wav"));
    ASSERT_EQ(out.samples.size(), in.samples.size());
    for (std::size_t i = 0; i < in.samples.size(); ++i) {
        if (in.samples[i] == 0.0)
            EXPECT_LT(std::fabs(out.samples[i]), 1e-7) << i; // the guard's tiny signal
        else
            EXPECT_LE(std::fabs(out.samples[i] - in.samples[i]), std::ldexp(std::fabs(in.samples[i]), -23)) << i;
    }
}

TEST(OstrellineThroughTheTool, AConstantInputSettlesToTheBassGainToTheFourth)
{
    ScratchFolder dir;
    Sound dc;
    dc.channels = 1;
    dc.samples.assign(66150, 0.25); // 1.5 s
    writeSound(dir.file("dc.wav"), dc);
    for (const Values& v : {Values{0.5f, 0.5f, 0.5f, 0.0f}, Values{0.9f, 0.1f, 0.7f, 0.25f},
                            Values{0.5f, 0.5f, 0.5f, 0.8f}, Values{0.0f, 1.0f, 0.0f, 1.0f}}) {
        std::vector<std::string> arguments{"render",   dir.file("dc.wav"), dir.file("out.wav"),
                                           "--double", "--format",         "wav:double"};
        const std::vector<std::string> set = setArguments(v);
        arguments.insert(arguments.end(), set.begin(), set.end());
        const tooltest::RunResult run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound out = readSound(dir.file("out.wav"));
        ASSERT_EQ(out.channels, 1);
        const double expected = 0.25 * std::pow(v.bass + 0.5, 4);
        EXPECT_NEAR(out.samples.back(), expected, expected * 1e-6) << set[1];
    }
}

TEST(OstrellineThroughTheTool, TheResponseIsFlatAtNeutralAndShowsTheBassShelf)
{
    ScratchFolder dir;
    const tooltest::RunResult neutral = runTool({"response", "-o", dir.file("neutral.csv")});
    ASSERT_EQ(neutral.status, 0) << neutral.err;
    const auto flat = readCsv(dir.file("neutral.csv"));
    ASSERT_EQ(flat.size(), 400u);
    for (const auto& row : flat)
        EXPECT_NEAR(row[1], 0.0, 0.01) << row[0] << " Hz";

    const tooltest::RunResult boosted = runTool({"response", "--set", "Bass=1", "-o", dir.file("bass.csv")});
    ASSERT_EQ(boosted.status, 0) << boosted.err;
    const auto bass = readCsv(dir.file("bass.csv"));
    ASSERT_EQ(bass.size(), 400u);
    EXPECT_DOUBLE_EQ(bass.front()[0], 10.0);
    EXPECT_DOUBLE_EQ(bass.back()[0], 22050.0);
    EXPECT_NEAR(bass.front()[1], 13.9, 0.05);
    const auto at20 = std::min_element(bass.begin(), bass.end(), [](const auto& a, const auto& b) {
        return std::fabs(a[0] - 20.0) < std::fabs(b[0] - 20.0);
    });
    ASSERT_NEAR((*at20)[0], 20.0, 0.5);
    EXPECT_NEAR((*at20)[1], 13.2, 0.05);
    for (const auto& row : bass)
        EXPECT_LT(row[1], 20 * std::log10(std::pow(1.5, 4))) << row[0] << " Hz"; // the 0 Hz limit, +14.1 dB
}

TEST(OstrellineThroughTheTool, TheMeasuredResponseMatchesTheCascadesTransferFunction)
{
    ScratchFolder dir;
    const struct {
        Values v;
        double rate;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, 44100}, {{1.0f, 0.0f, 1.0f, 0.0f}, 44100},   {{0.2f, 0.8f, 0.3f, 0.9f}, 96000},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 48000}, {{0.75f, 0.6f, 0.25f, 1.0f}, 22050},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"response", "--rate", std::to_string(static_cast<int>(c.rate)), "-o",
                                           dir.file("r.csv")};
        const std::vector<std::string> set = setArguments(c.v);
        arguments.insert(arguments.end(), set.begin(), set.end());
        const tooltest::RunResult run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const ostrelline::EqCoefficients coefficients =
            ostrelline::computeCoefficients(c.rate, c.v.high, c.v.hmid, c.v.lmid, c.v.bass);
        const auto rows = readCsv(dir.file("r.csv"));
        ASSERT_EQ(rows.size(), 400u);
        EXPECT_DOUBLE_EQ(rows.back()[0], c.rate / 2);
        for (const auto& row : rows)
            ASSERT_NEAR(row[1], cascadeDb(coefficients, row[0], c.rate), 0.005)
                << set[1] << " at " << c.rate << " Hz, " << row[0] << " Hz";
    }
}

TEST(OstrellineThroughTheTool, APresetSavedShownAndLoadedKeepsTheValuesBitForBit)
{
    ScratchFolder dir;
    const Values v{0.25f, 0.7f, 0.123456789f, 1.0f};
    const float values[4] = {v.high, v.hmid, v.lmid, v.bass};
    for (bool asParameters : {false, true}) {
        std::vector<std::string> arguments{"preset", "save", dir.file("p.fxp"), "--name", "Bright mix"};
        const std::vector<std::string> set = setArguments(v);
        arguments.insert(arguments.end(), set.begin(), set.end());
        if (asParameters)
            arguments.push_back("--params");
        const tooltest::RunResult saved = runTool(arguments);
        ASSERT_EQ(saved.status, 0) << saved.err;

        // The bytes, read as the layout says.
        const std::vector<unsigned char> b = readBytes(dir.file("p.fxp"));
        ASSERT_GE(b.size(), 56u);
        EXPECT_EQ(be32(b, 0), 0x43636E4Bu); // 'CcnK'
        EXPECT_EQ(be32(b, 4), b.size() - 8);
        EXPECT_EQ(be32(b, 8), asParameters ? 0x4678436Bu : 0x46504368u); // 'FxCk' or 'FPCh'
        EXPECT_EQ(be32(b, 12), 1u);
        EXPECT_EQ(be32(b, 16), 0x74727678u); // 'trvx'
        EXPECT_EQ(be32(b, 20), 1u);
        EXPECT_EQ(be32(b, 24), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28]), 11), std::string("Bright mix\0", 11));
        if (asParameters) {
            ASSERT_EQ(b.size(), 56u + 16);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(be32(b, 56 + 4 * i), toBits32(values[i])) << i;
        } else {
            // The plug-in's own chunk: the four values as little-endian floats.
            ASSERT_EQ(b.size(), 56u + 4 + 16);
            EXPECT_EQ(be32(b, 56), 16u);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(le32(b, 60 + 4 * i), toBits32(values[i])) << i;
        }

        const tooltest::RunResult shown = runTool({"preset", "show", dir.file("p.fxp")});
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find("plug-in     'trvx', version 1"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("program     \"Bright mix\""), std::string::npos) << shown.out;
        if (asParameters) {
            for (int i = 0; i < 4; ++i) {
                const std::string row = lines(shown.out)[4 + i];
                EXPECT_EQ(toBits32(std::strtof(row.substr(8).c_str(), nullptr)), toBits32(values[i])) << row;
            }
        } else {
            EXPECT_NE(shown.out.find("00 00 80 3e 33 33 33 3f"), std::string::npos) << shown.out; // 0.25, 0.7
        }

        const tooltest::RunResult loaded = runTool({"preset", "load", dir.file("p.fxp")});
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_NE(loaded.out.find("program \"Bright mix\""), std::string::npos) << loaded.out;
        const std::vector<std::string> rows = lines(loaded.out);
        ASSERT_EQ(rows.size(), 6u) << loaded.out;
        const char* names[4] = {"High", "HMid", "LMid", "Bass"};
        for (int i = 0; i < 4; ++i) {
            std::istringstream row(rows[2 + i]);
            int index = -1;
            std::string name, value;
            row >> index >> name >> value;
            EXPECT_EQ(index, i);
            EXPECT_EQ(name, names[i]);
            EXPECT_EQ(toBits32(std::strtof(value.c_str(), nullptr)), toBits32(values[i])) << rows[2 + i];
        }
    }
}

TEST(OstrellineThroughTheTool, ARenderWithAPresetEqualsOneWithItsValues)
{
    ScratchFolder dir;
    writeSound(dir.file("in.wav"), material(2, 6000));
    const std::vector<std::string> set = setArguments({0.1f, 0.9f, 0.4f, 0.65f});
    ASSERT_EQ(runTool({"preset", "save", dir.file("p.fxp"), set[0], set[1]}).status, 0);
    ASSERT_EQ(runTool({"render", dir.file("in.wav"), dir.file("by-values.wav"), set[0], set[1]}).status, 0);
    ASSERT_EQ(runTool({"render", dir.file("in.wav"), dir.file("by-preset.wav"), "--preset", dir.file("p.fxp")}).status,
              0);
    // Samples, not bytes: a float WAV's peak chunk carries the time of writing.
    const Sound byValues = readSound(dir.file("by-values.wav"));
    EXPECT_EQ(byValues.frames(), 6000);
    EXPECT_EQ(readSound(dir.file("by-preset.wav")).samples, byValues.samples);
}

TEST(OstrellineThroughTheTool, APresetForAnotherPluginIsRefusedEverywhere)
{
    ScratchFolder dir;
    writeSound(dir.file("in.wav"), material(2, 1000));
    ASSERT_EQ(runTool({"preset", "save", dir.file("p.fxp"), "--set", "Bass=0.9"}).status, 0);
    std::vector<unsigned char> b = readBytes(dir.file("p.fxp"));
    b[19] = 'y'; // 'trvy'
    tooltest::writeBytes(dir.file("other.fxp"), b);
    ASSERT_EQ(runTool({"preset", "save", dir.file("fake.fxp"), "--plugin", FAKE_NORMAL}).status, 0);
    for (const char* preset : {"other.fxp", "fake.fxp"}) {
        const std::vector<std::vector<std::string>> jobs{
            {"preset", "load", dir.file(preset)},
            {"render", dir.file("in.wav"), dir.file("out.wav"), "--preset", dir.file(preset)},
            {"response", "--preset", dir.file(preset), "-o", dir.file("out.png")},
            {"preset", "save", dir.file("out.fxp"), "--preset", dir.file(preset)},
        };
        for (const auto& job : jobs) {
            const tooltest::RunResult run = runTool(job);
            EXPECT_EQ(run.status, 2) << job[0];
            EXPECT_NE(run.err.find(dir.file(preset) + ": preset for plug-in "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("not for this one ('trvx')"), std::string::npos) << run.err;
        }
        EXPECT_FALSE(tooltest::exists(dir.file("out.wav")));
        EXPECT_FALSE(tooltest::exists(dir.file("out.png")));
        EXPECT_FALSE(tooltest::exists(dir.file("out.fxp")));
    }
}

namespace {

// Pixels within a small distance of a colour, in a decoded ARGB32 picture.
int pixelsNear(cairo_surface_t* image, int r, int g, int b)
{
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, data + y * stride + 4 * x, 4);
            const int pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
            count += std::abs(pr - r) + std::abs(pg - g) + std::abs(pb - b) < 40;
        }
    return count;
}

} // namespace

TEST(OstrellineThroughTheTool, ThePicturesDecodeAtTheRequestedSizeWithEveryCurveDrawn)
{
    ScratchFolder dir;
    struct Case {
        std::vector<std::string> extra;
        int width, height, curves;
    };
    const Case cases[] = {
        {{"--set", "Bass=0.8,High=0.7"}, 960, 560, 1},
        {{"--size", "640x400", "--compare", "--set", "Bass=1", "--set", "High=0.2", "--set", "HMid=0.8,LMid=0.2"},
         640,
         400,
         3},
    };
    // The palette's first four colours.
    const int colours[4][3] = {{0, 115, 178}, {214, 94, 0}, {0, 158, 115}, {204, 120, 166}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"response", "-o", dir.file("plot.png")};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const tooltest::RunResult run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        cairo_surface_t* image = cairo_image_surface_create_from_png(dir.file("plot.png").c_str());
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(image), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(image), c.height);
        cairo_surface_flush(image);
        for (int k = 0; k < c.curves; ++k)
            EXPECT_GT(pixelsNear(image, colours[k][0], colours[k][1], colours[k][2]), 300) << "curve " << k;
        EXPECT_LT(pixelsNear(image, colours[c.curves][0], colours[c.curves][1], colours[c.curves][2]), 50)
            << "a curve too many";
        cairo_surface_destroy(image);

        arguments[2] = dir.file("plot.svg");
        const tooltest::RunResult svg = runTool(arguments);
        ASSERT_EQ(svg.status, 0) << svg.err;
        const std::vector<unsigned char> bytes = readBytes(dir.file("plot.svg"));
        const std::string text(bytes.begin(), bytes.end());
        const std::size_t root = text.find("<svg");
        ASSERT_NE(root, std::string::npos);
        const std::string head = text.substr(root, text.find('>', root) - root);
        const std::string w = std::to_string(c.width), h = std::to_string(c.height);
        EXPECT_NE(head.find("width=\"" + w + "pt\" height=\"" + h + "pt\""), std::string::npos) << head;
        EXPECT_NE(head.find("viewBox=\"0 0 " + w + " " + h + "\""), std::string::npos) << head;
        EXPECT_NE(text.find("</svg>"), std::string::npos);
        EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 10);
    }
}

TEST(OstrellineThroughTheTool, ThirtyTwoBitIntegerAndDoubleInputsTakeTheDoublePath)
{
    ScratchFolder dir;
    const Values v{0.6f, 0.45f, 0.55f, 0.7f};
    const std::vector<std::string> set = setArguments(v);
    for (int format :
         {SF_FORMAT_WAV | SF_FORMAT_PCM_32, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SF_FORMAT_WAV | SF_FORMAT_FLOAT}) {
        Sound in = material(2, 5000);
        in.format = format;
        writeSound(dir.file("in.wav"), in);
        const Sound stored = readSound(dir.file("in.wav"));
        const tooltest::RunResult run =
            runTool({"render", dir.file("in.wav"), dir.file("out.wav"), "--bits", "double", set[0], set[1]});
        ASSERT_EQ(run.status, 0) << run.err;
        const bool precise = format != (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_NE(run.out.find(precise ? "64-bit processing (the input's precision needs it)" : "32-bit processing"),
                  std::string::npos)
            << run.out;
        const std::vector<double> expected =
            precise ? engineRender<double>(stored, v, 512) : engineRender<float>(stored, v, 512);
        EXPECT_EQ(readSound(dir.file("out.wav")).samples, expected) << std::hex << format;
    }
}

TEST(OstrellineThroughTheTool, ABatchGivesTheSameBitsAtAnyNumberOfJobs)
{
    // Each instance takes its noise word from the process's rand() when it
    // is made, so the instances are made in the order of the files.
    ScratchFolder dir;
    std::vector<std::string> inputs;
    for (int k = 0; k < 6; ++k) {
        inputs.push_back(dir.file("in" + std::to_string(k) + ".wav"));
        writeSound(inputs.back(), material(k % 3 + 1, 3000 + 500 * k));
    }
    std::vector<std::vector<double>> first;
    for (const char* jobs : {"1", "4"}) {
        const std::string folder = dir.file(std::string("out-") + jobs);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::vector<std::string> arguments{"render"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"-o", folder, "-j", jobs, "-q", "--set", "Bass=0.8,High=0.3"});
        const tooltest::RunResult run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        for (int k = 0; k < 6; ++k) {
            const std::vector<double> samples = readSound(folder + "/in" + std::to_string(k) + ".wav").samples;
            if (first.size() < 6)
                first.push_back(samples);
            else
                EXPECT_EQ(samples, first[k]) << "file " << k << " with -j " << jobs;
        }
    }
    // The first file's instances are the process's first, as in a single render.
    const Sound in0 = readSound(inputs[0]);
    EXPECT_EQ(first[0], engineRender<float>(in0, {0.3f, 0.5f, 0.5f, 0.8f}, 512));
}

TEST(OstrellineThroughTheTool, TheHelpsTableOfSplitPointsIsWhatResponseMeasures)
{
    const tooltest::RunResult help = runTool({"render", "--help"});
    ASSERT_EQ(help.status, 0);
    const struct {
        const char* row;
        int rate;
    } rates[] = {{"  44.1 kHz", 44100}, {"  48 kHz", 48000}, {"  96 kHz", 96000}, {"  192 kHz", 192000}};
    ScratchFolder dir;
    for (const auto& r : rates) {
        std::vector<double> table;
        for (const std::string& line : lines(help.out)) {
            if (line.rfind(r.row, 0) != 0)
                continue;
            std::istringstream fields(line.substr(std::strlen(r.row)));
            for (std::string word; fields >> word;)
                if (word != "to")
                    table.push_back(std::stod(word));
        }
        ASSERT_EQ(table.size(), 6u) << r.row;
        // Bass below, LMid and HMid from and to, High above.
        std::vector<double> measured;
        const char* alone[4] = {"Bass=0.5,LMid=0,HMid=0,High=0", "Bass=0,LMid=0.5,HMid=0,High=0",
                                "Bass=0,LMid=0,HMid=0.5,High=0", "Bass=0,LMid=0,HMid=0,High=0.5"};
        for (int band = 0; band < 4; ++band) {
            ASSERT_EQ(
                runTool({"response", "--rate", std::to_string(r.rate), "-s", alone[band], "-o", dir.file("r.csv")})
                    .status,
                0);
            const auto rows = readCsv(dir.file("r.csv"));
            // Bass from its 0 dB at 0 Hz, the others from their own maximum.
            double top = band == 0 ? 0.0 : rows[0][1];
            for (const auto& row : rows)
                top = band == 0 ? top : std::max(top, row[1]);
            for (std::size_t i = 1; i < rows.size(); ++i) {
                const double a = rows[i - 1][1] - (top - 3.0), b = rows[i][1] - (top - 3.0);
                if (a * b < 0) {
                    const double t = a / (a - b);
                    measured.push_back(std::exp(std::log(rows[i - 1][0]) + t * std::log(rows[i][0] / rows[i - 1][0])));
                }
            }
        }
        ASSERT_EQ(measured.size(), 6u) << r.row;
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(table[i], measured[i], 0.5 + measured[i] * 0.002) << r.row << " point " << i;
    }
}

TEST(OstrellineThroughTheTool, APresetIsShownAsItsFourValuesAndComparedUnderItsProgramName)
{
    ScratchFolder dir;
    ASSERT_EQ(runTool({"preset", "save", dir.file("warm.fxp"), "--name", "Warm", "-s", "Bass=1,High=0"}).status, 0);
    const tooltest::RunResult shown = runTool({"preset", "show", dir.file("warm.fxp")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(
        shown.out.find("values      High 0 (-24.1 dB), HMid 0.5 (+0.0 dB), LMid 0.5 (+0.0 dB), Bass 1 (+14.1 dB)"),
        std::string::npos)
        << shown.out;
    const tooltest::RunResult compared = runTool(
        {"response", "--compare", "--preset", dir.file("warm.fxp"), "--set", "Bass=0.2", "-o", dir.file("c.csv")});
    ASSERT_EQ(compared.status, 0) << compared.err;
    const std::vector<unsigned char> csv = readBytes(dir.file("c.csv"));
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(lines(std::string(csv.begin(), csv.end()))[0],
              "frequency_hz,\"\"\"Warm\"\": High 0, HMid 0.5, LMid 0.5, Bass 1 (dB)\",\"High 0.5, HMid 0.5, LMid 0.5, "
              "Bass 0.2 (dB)\"");
}

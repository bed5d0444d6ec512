// An LV2 host's view of the built bundle: opened by path through lilv, its
// ports found by symbol in the Turtle the build wrote, its instances run
// through the LV2 calls only. The samples are held to the VST 2 deliverable
// of the same build, loaded by path in the same process; the core is linked
// only as the reference for what a re-activation must do.
#include "vst_host.h"

#include "core/stereo_effect.h"
#include "float_bits.h"
#include "loader/lv2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using ostrelline::loader::kNoLv2Port;
using ostrelline::loader::Lv2Instance;
using ostrelline::loader::Lv2Plugin;
using ostrelline::testing::toBits32;

namespace {

const char* const kUri = "https://kestrabyte.com/plugins/ostrelline";
constexpr float kRate = 44100.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const char* const kControlSymbols[4] = {"high", "hmid", "lmid", "bass"};
const char* const kAudioSymbols[4] = {"in_left", "in_right", "out_left", "out_right"};

const Lv2Plugin& plugin()
{
    static const Lv2Plugin loaded(OSTRELLINE_LV2_BUNDLE, kUri);
    return loaded;
}

std::uint32_t port(const char* symbol)
{
    const std::uint32_t index = plugin().portIndex(symbol);
    EXPECT_NE(index, kNoLv2Port) << symbol;
    return index;
}

// Every instance of a test starts from the same rand() state, so all of them
// draw the same two words.
std::unique_ptr<Lv2Instance> freshLv2()
{
    std::srand(1);
    auto instance = std::make_unique<Lv2Instance>(plugin(), kRate);
    EXPECT_TRUE(*instance);
    return instance;
}

// Opened, set to the rate and resumed; the instance draws its words from
// rand() here, as VST 2 instances do on construction.
std::unique_ptr<vsttest::VstInstance> freshVst2()
{
    std::srand(1);
    auto instance = std::make_unique<vsttest::VstInstance>(vsttest::vstLibrary());
    EXPECT_TRUE(*instance);
    if (*instance)
        instance->configure(kRate, 8192);
    return instance;
}

// The four audio buffers in the order of kAudioSymbols; a null one is left
// unconnected.
void connectAudio(Lv2Instance& instance, float* const (&buffers)[4])
{
    for (int k = 0; k < 4; ++k)
        instance.connect(port(kAudioSymbols[k]), buffers[k]);
}

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t frames, float fill = 0.0f) : left(frames, fill), right(frames, fill) {}
};

// Music-like material, different on the two sides: two tones, a little noise
// and an impulse now and then.
Stereo testSignal(std::size_t frames)
{
    Stereo s(frames);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float n = static_cast<float>(static_cast<std::int32_t>(noise)) * 1e-10f;
        s.left[i] = 0.5f * std::sin(0.031f * static_cast<float>(i)) + n + (i % 97 == 0 ? 0.4f : 0.0f);
        s.right[i] = 0.3f * std::sin(0.27f * static_cast<float>(i)) - n;
    }
    return s;
}

void expectSameBits(const Stereo& actual, const Stereo& expected, const std::string& what)
{
    ASSERT_EQ(actual.left.size(), expected.left.size());
    for (std::size_t i = 0; i < expected.left.size(); ++i) {
        ASSERT_EQ(toBits32(actual.left[i]), toBits32(expected.left[i])) << what << ", left, frame " << i;
        ASSERT_EQ(toBits32(actual.right[i]), toBits32(expected.right[i])) << what << ", right, frame " << i;
    }
}

// An instance with its controls wired to the test's values and its audio to
// separate buffers; each call runs the next frames of the signal.
struct WiredLv2 {
    std::unique_ptr<Lv2Instance> instance = freshLv2();
    float controls[4] = {0.5f, 0.5f, 0.5f, 0.5f};

    WiredLv2()
    {
        for (int i = 0; i < 4; ++i)
            instance->connect(port(kControlSymbols[i]), &controls[i]);
        instance->activate();
    }

    void run(const Stereo& in, Stereo& out, std::size_t from, std::uint32_t frames)
    {
        connectAudio(*instance, {const_cast<float*>(in.left.data() + from), const_cast<float*>(in.right.data() + from),
                                 out.left.data() + from, out.right.data() + from});
        instance->run(frames);
    }
};

Stereo runLv2Whole(const Stereo& in)
{
    WiredLv2 lv2;
    Stereo out(in.left.size());
    lv2.run(in, out, 0, static_cast<std::uint32_t>(in.left.size()));
    return out;
}

TEST(Lv2Bundle, HoldsThePluginWithItsEightPorts)
{
    ASSERT_TRUE(plugin().loaded()) << plugin().error();
    EXPECT_EQ(plugin().portCount(), 8u);
    for (const char* symbol : kControlSymbols)
        EXPECT_NE(plugin().portIndex(symbol), kNoLv2Port) << symbol;
    for (const char* symbol : kAudioSymbols)
        EXPECT_NE(plugin().portIndex(symbol), kNoLv2Port) << symbol;
}

// Control values are read once per run and hold for all of it, as VST 2
// holds the values set between two processReplacing calls. Outside the
// published range they are clamped into it; a NaN keeps the last usable one.
TEST(Lv2Host, EveryRunMatchesVst2ProcessReplacingWithTheValuesSetBeforeIt)
{
    ASSERT_TRUE(plugin().loaded()) << plugin().error();
    ASSERT_TRUE(vsttest::vstLibrary().loaded()) << vsttest::vstLibrary().error();
    struct Step {
        std::uint32_t frames;
        float lv2[4];
        float vst2[4];
    };
    const Step steps[] = {
        {0, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {1, {0.68f, 0.42f, 0.5f, 0.72f}, {0.68f, 0.42f, 0.5f, 0.72f}},
        {7, {0.0f, 1.0f, 0.25f, 1.0f}, {0.0f, 1.0f, 0.25f, 1.0f}},
        {300, {1.5f, -2.0f, 0.9f, 0.1f}, {1.0f, 0.0f, 0.9f, 0.1f}},
        {0, {0.3f, 0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f, 0.3f}},
        {64, {kNaN, 0.7f, kNaN, 0.2f}, {kNaN, 0.7f, kNaN, 0.2f}},
        {1, {1e30f, -1e30f, 0.5f, 0.6f}, {1.0f, 0.0f, 0.5f, 0.6f}},
        {513, {0.8f, 0.6f, 0.4f, 0.2f}, {0.8f, 0.6f, 0.4f, 0.2f}},
    };
    std::size_t total = 0;
    for (const Step& step : steps)
        total += step.frames;
    const Stereo in = testSignal(total);
    Stereo lv2Out(total), vst2Out(total);

    WiredLv2 lv2;
    const auto reference = freshVst2();
    std::size_t done = 0;
    for (const Step& step : steps) {
        for (int i = 0; i < 4; ++i) {
            lv2.controls[i] = step.lv2[i];
            reference->setParameter(i, step.vst2[i]);
        }
        lv2.run(in, lv2Out, done, step.frames);
        reference->process(in.left.data() + done, in.right.data() + done, vst2Out.left.data() + done,
                           vst2Out.right.data() + done, static_cast<int>(step.frames));
        done += step.frames;
    }
    expectSameBits(lv2Out, vst2Out, "runs of 0 to 513 frames");
}

// The bundle does not declare lv2:inPlaceBroken: a host may hand the same
// buffers in and out, either way round.
TEST(Lv2Host, InPlaceRunsGiveTheSamplesOfSeparateBuffers)
{
    ASSERT_TRUE(plugin().loaded()) << plugin().error();
    constexpr std::uint32_t kFrames = 700;
    const Stereo in = testSignal(kFrames);
    const Stereo expected = runLv2Whole(in);
    for (const bool swapped : {false, true}) {
        WiredLv2 lv2;
        Stereo buffers = in;
        float* const left = buffers.left.data();
        float* const right = buffers.right.data();
        connectAudio(*lv2.instance, {left, right, swapped ? right : left, swapped ? left : right});
        lv2.instance->run(kFrames);
        if (swapped)
            std::swap(buffers.left, buffers.right);
        expectSameBits(buffers, expected, swapped ? "in place, sides swapped" : "in place");
    }
}

TEST(Lv2Host, RunsOfNoFramesAndOfSingleFramesChangeNothingAboutTheSamples)
{
    ASSERT_TRUE(plugin().loaded()) << plugin().error();
    constexpr std::uint32_t kFrames = 200;
    const Stereo in = testSignal(kFrames);
    const Stereo expected = runLv2Whole(in);

    WiredLv2 lv2;
    Stereo out(kFrames, 7.0f);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        lv2.run(in, out, i, 0);
        ASSERT_EQ(out.left[i], 7.0f) << "a run of no frames wrote frame " << i;
        ASSERT_EQ(out.right[i], 7.0f) << "a run of no frames wrote frame " << i;
        lv2.run(in, out, i, 1);
    }
    expectSameBits(out, expected, "one frame per run, a run of none before each");
}

// An LV2 instance keeps its rate for life, so one it could never use is
// refused at instantiation, with nothing drawn from rand(): the next
// instance plays as the first of a fresh run would.
TEST(Lv2Host, ARateThatIsNotAPositiveNumberIsRefusedAtInstantiation)
{
    ASSERT_TRUE(plugin().loaded()) << plugin().error();
    const Stereo in = testSignal(300);
    const Stereo expected = runLv2Whole(in);
    std::srand(1);
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Lv2Instance refused(plugin(), rate);
        EXPECT_FALSE(refused) << rate;
    }
    Lv2Instance instance(plugin(), kRate);
    ASSERT_TRUE(instance);
    float controls[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 4; ++i)
        instance.connect(port(kControlSymbols[i]), &controls[i]);
    instance.activate();
    Stereo out(in.left.size());
    connectAudio(instance, {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data()), out.left.data(),
                            out.right.data()});
    instance.run(static_cast<std::uint32_t>(in.left.size()));
    expectSameBits(out, expected, "after refused instantiations");
}

// Hosts must connect every port before running, but an unconnected one is
// never read: the outputs that are there get silence, and the instance goes
// on, once wired, as if that run had not happened.
TEST(Lv2Host, AnUnconnectedAudioPortGivesSilenceAndLeavesTheEffectAsItWas)
{
    ASSERT_TRUE(plugin().loaded()) << plugin().error();
    constexpr std::uint32_t kFrames = 128;
    const Stereo in = testSignal(kFrames);
    const Stereo expected = runLv2Whole(in);
    for (const char* missing : kAudioSymbols) {
        WiredLv2 lv2;
        Stereo out(kFrames, 7.0f);
        float* buffers[4] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data()), out.left.data(),
                             out.right.data()};
        float* wired[4];
        for (int k = 0; k < 4; ++k)
            wired[k] = std::string(kAudioSymbols[k]) == missing ? nullptr : buffers[k];
        connectAudio(*lv2.instance, wired);
        lv2.instance->run(kFrames);
        for (int k = 2; k < 4; ++k)
            for (std::uint32_t i = 0; wired[k] != nullptr && i < kFrames; ++i)
                ASSERT_EQ(toBits32(wired[k][i]), 0u) << kAudioSymbols[k] << " without " << missing << ", " << i;
        lv2.run(in, out, 0, kFrames);
        expectSameBits(out, expected, std::string("wired after a run without ") + missing);
    }
}

TEST(Lv2Host, UnconnectedControlsHoldTheirDefaultsAndNothingConnectedIsSafe)
{
    ASSERT_TRUE(plugin().loaded()) << plugin().error();
    constexpr std::uint32_t kFrames = 128;
    const Stereo in = testSignal(kFrames);
    const Stereo expected = runLv2Whole(in); // controls at their defaults

    auto bare = freshLv2();
    bare->activate();
    bare->run(kFrames); // no port at all
    Stereo out(kFrames);
    connectAudio(*bare, {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data()), out.left.data(),
                         out.right.data()});
    bare->run(kFrames);
    expectSameBits(out, expected, "no control port connected");
}

// activate clears the filters, so a re-activated instance starts from
// silence; the noise words run on, as in every other format.
TEST(Lv2Host, ReactivationClearsTheFiltersAndTheWordsRunOn)
{
    ASSERT_TRUE(plugin().loaded()) << plugin().error();
    constexpr std::uint32_t kFrames = 256;
    const Stereo loud(kFrames, 0.9f);
    const Stereo in = testSignal(kFrames);

    WiredLv2 lv2;
    Stereo scratch(kFrames), out(kFrames);
    lv2.run(loud, scratch, 0, kFrames);
    lv2.instance->deactivate();
    lv2.instance->activate();
    lv2.run(in, out, 0, kFrames);

    std::srand(1);
    ostrelline::core::StereoEffect reference;
    ostrelline::core::seedStereoEffect(reference);
    const ostrelline::core::ParameterValues neutral;
    const float* const loudIn[2] = {loud.left.data(), loud.right.data()};
    float* const scratchOut[2] = {scratch.left.data(), scratch.right.data()};
    ostrelline::core::processStereoBlock(reference, kRate, neutral, loudIn, scratchOut, kFrames);
    ostrelline::core::clearStereoFilters(reference);
    Stereo expected(kFrames);
    const float* const signalIn[2] = {in.left.data(), in.right.data()};
    float* const expectedOut[2] = {expected.left.data(), expected.right.data()};
    ostrelline::core::processStereoBlock(reference, kRate, neutral, signalIn, expectedOut, kFrames);
    expectSameBits(out, expected, "after re-activation");
}

} // namespace

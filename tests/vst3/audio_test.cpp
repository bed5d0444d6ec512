// The sound: the VST 3 plug-in must give the VST 2 plug-in's bits, sample
// for sample, for the same seeds, values and blocks, in 32 and 64 bits; a
// change at an offset must sound like VST 2 blocks split there.
#include "plugins.h"
#include "vst_host.h"

#include "float_bits.h"

#include "core/stereo_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using ostrelline::loader::Vst3Instance;
using ostrelline::loader::Vst3ParameterPoint;
using namespace Steinberg;

constexpr double kRate = 48000.0;
constexpr int kMaxBlock = 1024;

// Two tones and a quiet stretch (the noise floor alone) per channel, the
// right channel on other frequencies than the left.
template <class Sample>
std::vector<Sample> signal(int channel, int frames)
{
    std::vector<Sample> out(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = i;
        const double loud = (i / 700) % 3 == 2 ? 0.0 : 1.0;
        out[static_cast<std::size_t>(i)] = static_cast<Sample>(
            loud * (0.45 * std::sin(t * 0.013 * (channel + 1)) + 0.3 * std::sin(t * 0.71 + channel)));
    }
    return out;
}

template <class Sample>
bool sameBits(Sample a, Sample b)
{
    if constexpr (sizeof(Sample) == 4)
        return ostrelline::testing::toBits32(a) == ostrelline::testing::toBits32(b);
    else
        return ostrelline::testing::toBits(a) == ostrelline::testing::toBits(b);
}

// Both plug-ins, created one after the other from the same rand() seed, so
// their noise words match; configured alike.
struct Pair {
    std::unique_ptr<vsttest::VstInstance> vst2;
    std::unique_ptr<Vst3Instance> vst3;
};

Pair makePair(Vst::SymbolicSampleSizes size)
{
    Pair pair;
    // In a fresh test process the modules load here, between the seed and
    // the instance: loading must not draw from the generator either.
    std::srand(1);
    pair.vst2 = std::make_unique<vsttest::VstInstance>(vsttest::vstLibrary());
    std::srand(1);
    pair.vst3 = std::make_unique<Vst3Instance>(vst3test::vst3Module());
    pair.vst2->configure(static_cast<float>(kRate), kMaxBlock);
    pair.vst3->setup(kRate, kMaxBlock, size);
    pair.vst3->activate(true);
    return pair;
}

// One block through each: the VST 2 plug-in gets the block's values by
// setParameter before it, the VST 3 one as points at offset 0.
template <class Sample>
::testing::AssertionResult sameBlock(Pair& pair, const std::vector<Sample> (&input)[2], int from, int frames,
                                     const std::vector<Vst3ParameterPoint>& points)
{
    for (const Vst3ParameterPoint& point : points)
        pair.vst2->setParameter(static_cast<int>(point.id), static_cast<float>(point.value));
    std::vector<Sample> out2[2] = {std::vector<Sample>(frames + 1), std::vector<Sample>(frames + 1)};
    std::vector<Sample> out3[2] = {std::vector<Sample>(frames + 1), std::vector<Sample>(frames + 1)};
    Sample* in[2] = {const_cast<Sample*>(input[0].data()) + from, const_cast<Sample*>(input[1].data()) + from};
    Sample* o2[2] = {out2[0].data(), out2[1].data()};
    Sample* o3[2] = {out3[0].data(), out3[1].data()};
    pair.vst2->process(in[0], in[1], o2[0], o2[1], frames);
    if (pair.vst3->process(in, o3, 2, frames, points) != kResultOk)
        return ::testing::AssertionFailure() << "process refused";
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            if (!sameBits(out2[c][i], out3[c][i]))
                return ::testing::AssertionFailure() << "channel " << c << " frame " << from + i << ": VST 2 "
                                                     << out2[c][i] << ", VST 3 " << out3[c][i];
    return ::testing::AssertionSuccess();
}

template <class Sample>
void runsLikeVst2(Vst::SymbolicSampleSizes size)
{
    Pair pair = makePair(size);
    ASSERT_TRUE(*pair.vst2 && pair.vst3->created()) << pair.vst3->error();
    const int frames = 6000;
    const std::vector<Sample> input[2] = {signal<Sample>(0, frames), signal<Sample>(1, frames)};
    // Uneven blocks, a one-frame block and an empty one, new values now and
    // then.
    const int blocks[] = {512, 1, 0, 1024, 77, 300, 1024, 999, 1024, 1039};
    int from = 0;
    int n = 0;
    for (int length : blocks) {
        std::vector<Vst3ParameterPoint> points;
        if (n == 0)
            points = {{0, 0, 0.8}, {1, 0, 0.35}, {2, 0, 0.6}, {3, 0, 0.15}};
        else if (n == 5)
            points = {{3, 0, 1.0}, {0, 0, 0.0}};
        else if (n == 7)
            points = {{1, 0, 0.5}};
        ASSERT_TRUE(sameBlock(pair, input, from, length, points)) << "block " << n;
        from += length;
        ++n;
    }
}

TEST(Vst3Audio, A32BitBlockIsTheVst2ProcessReplacingOutputBitForBit)
{
    runsLikeVst2<float>(Vst::kSample32);
}

TEST(Vst3Audio, A64BitBlockIsTheVst2ProcessDoubleReplacingOutputBitForBit)
{
    runsLikeVst2<double>(Vst::kSample64);
}

template <class Sample>
void splitsLikeVst2(Vst::SymbolicSampleSizes size)
{
    Pair pair = makePair(size);
    ASSERT_TRUE(*pair.vst2 && pair.vst3->created()) << pair.vst3->error();
    const int frames = 1024;
    const std::vector<Sample> input[2] = {signal<Sample>(0, frames), signal<Sample>(1, frames)};
    Sample* in[2] = {const_cast<Sample*>(input[0].data()), const_cast<Sample*>(input[1].data())};

    // One VST 3 block: two parameters at frame 100, one of them again at
    // 300, a third at 301.
    std::vector<Sample> out3[2] = {std::vector<Sample>(frames), std::vector<Sample>(frames)};
    Sample* o3[2] = {out3[0].data(), out3[1].data()};
    const std::vector<Vst3ParameterPoint> points = {{0, 100, 0.9}, {0, 300, 0.2}, {3, 100, 0.05}, {1, 301, 0.7}};
    ASSERT_EQ(pair.vst3->process(in, o3, 2, frames, points), kResultOk);

    // The same as VST 2 blocks cut at 100, 300 and 301.
    std::vector<Sample> out2[2] = {std::vector<Sample>(frames), std::vector<Sample>(frames)};
    struct Cut {
        int at;
        std::vector<std::pair<int, float>> set;
    };
    const Cut cuts[] = {{0, {}}, {100, {{0, 0.9f}, {3, 0.05f}}}, {300, {{0, 0.2f}}}, {301, {{1, 0.7f}}}, {frames, {}}};
    for (std::size_t k = 0; k + 1 < sizeof cuts / sizeof cuts[0]; ++k) {
        for (const auto& [index, value] : cuts[k].set)
            pair.vst2->setParameter(index, value);
        Sample* i2[2] = {in[0] + cuts[k].at, in[1] + cuts[k].at};
        Sample* o2[2] = {out2[0].data() + cuts[k].at, out2[1].data() + cuts[k].at};
        pair.vst2->process(i2[0], i2[1], o2[0], o2[1], cuts[k + 1].at - cuts[k].at);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(sameBits(out2[c][i], out3[c][i])) << "channel " << c << " frame " << i;

    // The values in force at the end of the block carry on into the next.
    const std::vector<Sample> more[2] = {signal<Sample>(0, 256), signal<Sample>(1, 256)};
    ASSERT_TRUE(sameBlock(pair, more, 0, 256, {}));
}

TEST(Vst3Audio, ChangesAtOffsetsSoundLikeVst2BlocksSplitThereIn32And64Bits)
{
    splitsLikeVst2<float>(Vst::kSample32);
    splitsLikeVst2<double>(Vst::kSample64);
}

// More points than the plug-in keeps room for: the value at the end of the
// block is still the last one sent, also for a queue out of order.
TEST(Vst3Audio, ALongQueueStillEndsOnItsLastValue)
{
    Vst3Instance instance(vst3test::vst3Module());
    ASSERT_TRUE(instance.created()) << instance.error();
    ASSERT_TRUE(instance.setup(kRate, kMaxBlock, Vst::kSample32));
    ASSERT_TRUE(instance.activate(true));
    std::vector<Vst3ParameterPoint> points;
    for (int i = 0; i < 300; ++i)
        points.push_back({2, i * 3, i / 300.0});
    points.push_back({2, 5, 0.125}); // earlier than the point before it
    std::vector<float> buffer(kMaxBlock);
    float* io[2] = {buffer.data(), buffer.data()};
    ASSERT_EQ(instance.process(io, io, 2, kMaxBlock, points), kResultOk);
    const std::vector<unsigned char> state = instance.state();
    ASSERT_EQ(state.size(), 16u);
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b)
        bits |= static_cast<std::uint32_t>(state[8 + b]) << (8 * b);
    EXPECT_EQ(ostrelline::testing::fromBits32(bits), 0.125f);
}

// Re-activation starts the filters from silence while the noise words run
// on: the same as the core's own instance cleared at that point.
TEST(Vst3Audio, ReactivationDropsWhatRingsButKeepsTheNoiseWordsRunning)
{
    const int frames = 512;
    const std::vector<float> input[2] = {signal<float>(0, frames), signal<float>(1, frames)};
    const float* in[2] = {input[0].data(), input[1].data()};

    std::srand(1);
    Vst3Instance instance(vst3test::vst3Module());
    ASSERT_TRUE(instance.created()) << instance.error();
    ASSERT_TRUE(instance.setup(kRate, kMaxBlock, Vst::kSample32));
    std::srand(1);
    ostrelline::core::StereoEffect reference{};
    ostrelline::core::seedStereoEffect(reference);
    ostrelline::core::ParameterValues values;

    std::vector<float> out3[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    std::vector<float> outCore[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    float* o3[2] = {out3[0].data(), out3[1].data()};
    float* oc[2] = {outCore[0].data(), outCore[1].data()};
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(instance.activate(true));
        ostrelline::core::clearStereoFilters(reference);
        ASSERT_EQ(instance.process(const_cast<float* const*>(in), o3, 2, frames), kResultOk);
        ostrelline::core::processStereoBlock(reference, kRate, values, in, oc, frames);
        ASSERT_TRUE(instance.activate(false));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                ASSERT_TRUE(sameBits(out3[c][i], outCore[c][i])) << "round " << round << " frame " << i;
    }
}

} // namespace

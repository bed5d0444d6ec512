#include "core/stereo_effect.h"

#include "float_bits.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace ostrelline;
using namespace ostrelline::core;

namespace {

template <class Sample>
struct Stereo {
    std::vector<Sample> left, right;
    explicit Stereo(std::size_t frames, unsigned seed = 0) : left(frames), right(frames)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> sample(-1.0, 1.0);
        for (std::size_t i = 0; seed != 0 && i < frames; ++i) {
            left[i] = static_cast<Sample>(sample(random));
            right[i] = static_cast<Sample>(sample(random));
        }
    }
};

StereoEffect seeded(std::uint32_t left, std::uint32_t right)
{
    StereoEffect effect;
    effect.engine.left.noise = left;
    effect.engine.right.noise = right;
    return effect;
}

template <class Sample>
void processBlock(StereoEffect& effect, double rate, const ParameterValues& values, const Stereo<Sample>& in,
                  Stereo<Sample>& out, std::size_t from, std::size_t to)
{
    const Sample* const inputs[2] = {in.left.data() + from, in.right.data() + from};
    Sample* const outputs[2] = {out.left.data() + from, out.right.data() + from};
    processStereoBlock(effect, rate, values, inputs, outputs, static_cast<std::int32_t>(to - from));
}

template <class Sample>
void expectIdentical(const Stereo<Sample>& a, const Stereo<Sample>& b)
{
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        ASSERT_EQ(ostrelline::testing::toBits(static_cast<double>(a.left[i])),
                  ostrelline::testing::toBits(static_cast<double>(b.left[i])))
            << "left " << i;
        ASSERT_EQ(ostrelline::testing::toBits(static_cast<double>(a.right[i])),
                  ostrelline::testing::toBits(static_cast<double>(b.right[i])))
            << "right " << i;
    }
}

// The oracle: the same audio as blocks that end where the changes fall, each
// with the values in force then, which is what VST 2 hosts do.
template <class Sample>
void slicedEqualsSplitBlocks()
{
    const std::size_t frames = 300;
    const Stereo<Sample> in(frames, 5);
    const ParameterChange changes[] = {
        {0, 3, 0.9f},
        {17, 0, 0.1f},
        {17, 2, 0.8f},
        {18, 7, 0.2f} /* not a parameter */,
        {150, 1, 0.0f},
        {299, 3, 0.25f},
        {300, 0, 1.0f} /* at the end: from the next block on */,
    };
    ParameterValues values;
    StereoEffect sliced = seeded(0x9E3779B9u, 0x12345678u);
    Stereo<Sample> slicedOut(frames);
    const Sample* const inputs[2] = {in.left.data(), in.right.data()};
    Sample* const outputs[2] = {slicedOut.left.data(), slicedOut.right.data()};
    processStereoSliced(sliced, 48000.0, values, changes, std::size(changes), inputs, outputs, frames);

    StereoEffect split = seeded(0x9E3779B9u, 0x12345678u);
    Stereo<Sample> splitOut(frames);
    ParameterValues v;
    v.value[3] = 0.9f;
    processBlock(split, 48000.0, v, in, splitOut, 0, 17);
    v.value[0] = 0.1f;
    v.value[2] = 0.8f;
    processBlock(split, 48000.0, v, in, splitOut, 17, 150);
    v.value[1] = 0.0f;
    processBlock(split, 48000.0, v, in, splitOut, 150, 299);
    v.value[3] = 0.25f;
    processBlock(split, 48000.0, v, in, splitOut, 299, 300);
    expectIdentical(slicedOut, splitOut);

    const float atEnd[4] = {1.0f, 0.0f, 0.8f, 0.25f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values.value[i], atEnd[i]) << i;
    EXPECT_EQ(sliced.engine.left.noise, split.engine.left.noise);
    EXPECT_EQ(sliced.engine.right.noise, split.engine.right.noise);
}

TEST(StereoEffect, ChangesTakeEffectAtTheirOffsetsInFloat)
{
    slicedEqualsSplitBlocks<float>();
}

TEST(StereoEffect, ChangesTakeEffectAtTheirOffsetsInDouble)
{
    slicedEqualsSplitBlocks<double>();
}

TEST(StereoEffect, AnEmptyBlockAppliesItsChangesAndTouchesNoState)
{
    StereoEffect effect = seeded(77u, 0x80000000u);
    ParameterValues values;
    const ParameterChange changes[] = {{0, 1, 0.6f}, {5, 2, 0.7f}};
    processStereoSliced(effect, 44100.0, values, changes, 2, static_cast<const float* const*>(nullptr),
                        static_cast<float* const*>(nullptr), 0);
    EXPECT_EQ(values.value[1], 0.6f);
    EXPECT_EQ(values.value[2], 0.7f);
    EXPECT_EQ(effect.engine.left.noise, 77u);
    EXPECT_EQ(effect.engine.left.upper[0].level, 0.0);
}

// A host's value is clamped into the range as it applies; one that is not a
// number, before the block's end or after it, leaves the value in force.
TEST(StereoEffect, ChangesAreClampedAndANotANumberLeavesTheValueInForce)
{
    StereoEffect effect = seeded(5u, 6u);
    ParameterValues values;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ParameterChange changes[] = {{0, 0, nan}, {0, 1, -3.0}, {2, 2, 1.0 + 1e-12}, {9, 3, nan}};
    processStereoSliced(effect, 44100.0, values, changes, std::size(changes), static_cast<const float* const*>(nullptr),
                        static_cast<float* const*>(nullptr), 0);
    const float expected[4] = {0.5f, 0.0f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values.value[i], expected[i]) << i;
}

TEST(StereoEffect, ClearingSilencesTheFiltersAndKeepsTheWordsRunning)
{
    StereoEffect effect = seeded(1234567u, 7654321u);
    const Stereo<float> in(64, 9);
    Stereo<float> out(64);
    processBlock(effect, 44100.0, ParameterValues{}, in, out, 0, 64);
    const std::uint32_t left = effect.engine.left.noise;
    clearStereoFilters(effect);
    EXPECT_EQ(effect.engine.left.noise, left);
    EXPECT_EQ(effect.engine.left.upper[3].level, 0.0);
    EXPECT_EQ(effect.engine.right.lower[7].slew, 0.0);
}

// The host's rounding mode must not reach our arithmetic, and must be what the
// host finds again afterwards.
TEST(StereoEffect, TheHostsRoundingModeChangesNothingAndIsKept)
{
    const Stereo<float> in(512, 3);
    ParameterValues values;
    values.value[0] = 0.68f;
    values.value[3] = 0.72f;
    StereoEffect reference = seeded(99u, 0x55555555u);
    Stereo<float> expected(512);
    processBlock(reference, 44100.0, values, in, expected, 0, 512);
    for (int mode : {FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
        StereoEffect effect = seeded(99u, 0x55555555u);
        Stereo<float> out(512);
        ASSERT_EQ(std::fesetround(mode), 0);
        processBlock(effect, 44100.0, values, in, out, 0, 512);
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(after, mode);
        expectIdentical(out, expected);
    }
}

} // namespace

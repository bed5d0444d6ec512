#include "bits.h"
#include "engine/mono.h"
#include "engine/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrelline {
namespace {

#include "golden/golden_vectors.inc"

using testing::coefficientsFromBits;
using testing::fromBits;
using testing::fromBits32;
using testing::toBits32;

std::vector<float> goldenMonoInput()
{
    std::vector<float> in(std::size(kMonoIn));
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = fromBits32(kMonoIn[i]);
    return in;
}

TEST(MonoKernel, MatchesTheReferenceTranscriptionBitForBit)
{
    const EqCoefficients c = coefficientsFromBits(kMonoCoefficients);
    ChannelState state;
    state.noise = kMonoWord;
    const std::vector<float> in = goldenMonoInput();
    std::vector<float> out(in.size());
    processChannel(state, c, in.data(), out.data(), static_cast<std::uint32_t>(in.size()), 1);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(toBits32(out[i]), kMonoOut[i]) << "frame " << i;
    EXPECT_EQ(state.noise, kMonoFinalWord);
}

TEST(MonoKernel, DitherSumIsExtendedThenRoundedTwice)
{
    for (const DitherCase& k : kDitherCases) {
        const double x = fromBits(k.x);
        SCOPED_TRACE(x);
        EXPECT_EQ(floatExponent(x), k.exponent);
        EXPECT_EQ(toBits32(ditherExtendedToFloat(x, k.word, k.exponent)), k.extended);
        EXPECT_EQ(toBits32(static_cast<float>(x + ditherAmount(k.word, k.exponent))), k.plain)
            << "the stereo loops' double dither";
    }
}

TEST(MonoKernel, StrideTwoTouchesOnlyItsOwnChannelAndMatchesSeparateBuffers)
{
    const EqCoefficients c = coefficientsFromBits(kMonoCoefficients);
    const std::vector<float> in = goldenMonoInput();
    const std::size_t n = in.size();

    ChannelState alone;
    alone.noise = kMonoWord;
    std::vector<float> expected(n);
    processChannel(alone, c, in.data(), expected.data(), static_cast<std::uint32_t>(n), 1);

    // Channel 1 of an interleaved stereo buffer, processed in place.
    std::vector<float> interleaved(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        interleaved[2 * i] = -7.0f;
        interleaved[2 * i + 1] = in[i];
    }
    ChannelState second;
    second.noise = kMonoWord;
    processChannel(second, c, interleaved.data() + 1, interleaved.data() + 1, static_cast<std::uint32_t>(n), 2);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(interleaved[2 * i], -7.0f) << "the other channel's sample " << i;
        ASSERT_EQ(toBits32(interleaved[2 * i + 1]), toBits32(expected[i])) << i;
    }
    EXPECT_EQ(second.noise, alone.noise);
}

TEST(MonoKernel, ResetClearsTheMemoriesAndDrawsAFreshWord)
{
    ChannelState state;
    const EqCoefficients c = computeCoefficients(44100.0, 0.9f, 0.1f, 0.9f, 0.1f);
    state.noise = 12345;
    const float loud[4] = {0.9f, -0.9f, 0.5f, 0.1f};
    float out[4];
    processChannel(state, c, loud, out, 4, 1);

    std::srand(7);
    const std::uint32_t draw = static_cast<std::uint32_t>(std::rand());
    std::srand(7);
    resetChannel(state);
    EXPECT_TRUE(draw == 0 || state.noise == 0u - draw);
    EXPECT_GE(state.noise, kSeedFloor);
    const ChannelState zeroed;
    EXPECT_EQ(0, std::memcmp(&state.upper, &zeroed.upper, sizeof state.upper * 3));

    // Right after a reset, silence in becomes the guard's tiny positive value.
    const float silence[1] = {0.0f};
    const std::uint32_t word = state.noise;
    const EqCoefficients neutral = computeCoefficients(44100.0, 0.5f, 0.5f, 0.5f, 0.5f);
    processChannel(state, neutral, silence, out, 1, 1);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_LT(out[0], 5.2e-8f);
    EXPECT_NE(state.noise, word);
}

TEST(MonoKernel, AnEmptyCallChangesNothing)
{
    const EqCoefficients c = computeCoefficients(48000.0, 0.3f, 0.6f, 0.2f, 0.8f);
    ChannelState state;
    state.noise = 99999;
    const std::vector<float> in = goldenMonoInput();
    std::vector<float> out(in.size());
    processChannel(state, c, in.data(), out.data(), 64, 1);
    const ChannelState before = state;
    processChannel(state, c, nullptr, nullptr, 0, 1);
    EXPECT_EQ(0, std::memcmp(&state, &before, sizeof state));
}

} // namespace
} // namespace ostrelline

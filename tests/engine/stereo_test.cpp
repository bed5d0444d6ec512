#include "bits.h"
#include "engine/coefficients.h"
#include "engine/stereo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ostrelline {
namespace {

#include "golden/golden_vectors.inc"

using testing::coefficientsFromBits;
using testing::fromBits;
using testing::fromBits32;
using testing::toBits;
using testing::toBits32;

StereoState stateWithWords(std::uint32_t left, std::uint32_t right)
{
    StereoState state;
    state.left.noise = left;
    state.right.noise = right;
    return state;
}

template <typename T>
struct Stereo {
    std::vector<T> left, right;
    explicit Stereo(std::size_t n = 0) : left(n), right(n) {}
};

// Deterministic programme material with the awkward cases mixed in.
template <typename T>
Stereo<T> testSignal(std::size_t n, std::uint32_t seed)
{
    Stereo<T> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double v = (static_cast<double>(seed) / 4294967296.0 - 0.5) * 1.9;
        s.left[i] = static_cast<T>(i % 50 < 5 ? 0.0 : v);
        s.right[i] = static_cast<T>(i % 13 == 0 ? -1e-30 : std::sin(0.05 * i) * 0.8);
    }
    return s;
}

template <typename T>
Stereo<T> processInBlocks(StereoState& state, const EqCoefficients& c, const Stereo<T>& in,
                          const std::vector<int>& blocks)
{
    Stereo<T> out(in.left.size());
    std::size_t at = 0;
    std::size_t next = 0;
    while (at < in.left.size()) {
        const int want = blocks[next++ % blocks.size()];
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(want), in.left.size() - at));
        processStereo(state, c, in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at,
                      n);
        at += static_cast<std::size_t>(n);
    }
    return out;
}

TEST(StereoFloat, MatchesTheReferenceTranscriptionBitForBit)
{
    const EqCoefficients c = coefficientsFromBits(kStereoCoefficients);
    StereoState state = stateWithWords(kStereoWords[0], kStereoWords[1]);
    const std::size_t n = std::size(kFloatInLeft);
    std::vector<float> inL(n), inR(n), outL(n), outR(n);
    for (std::size_t i = 0; i < n; ++i) {
        inL[i] = fromBits32(kFloatInLeft[i]);
        inR[i] = fromBits32(kFloatInRight[i]);
    }
    processStereo(state, c, inL.data(), inR.data(), outL.data(), outR.data(), static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(toBits32(outL[i]), kFloatOutLeft[i]) << "left frame " << i;
        ASSERT_EQ(toBits32(outR[i]), kFloatOutRight[i]) << "right frame " << i;
    }
    EXPECT_EQ(state.left.noise, kFloatFinalWords[0]);
    EXPECT_EQ(state.right.noise, kFloatFinalWords[1]);
}

TEST(StereoDouble, MatchesTheReferenceTranscriptionBitForBit)
{
    const EqCoefficients c = coefficientsFromBits(kStereoCoefficients);
    StereoState state = stateWithWords(kStereoWords[0], kStereoWords[1]);
    const std::size_t n = std::size(kDoubleInLeft);
    std::vector<double> inL(n), inR(n), outL(n), outR(n);
    for (std::size_t i = 0; i < n; ++i) {
        inL[i] = fromBits(kDoubleInLeft[i]);
        inR[i] = fromBits(kDoubleInRight[i]);
    }
    processStereo(state, c, inL.data(), inR.data(), outL.data(), outR.data(), static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(toBits(outL[i]), kDoubleOutLeft[i]) << "left frame " << i;
        ASSERT_EQ(toBits(outR[i]), kDoubleOutRight[i]) << "right frame " << i;
    }
    EXPECT_EQ(state.left.noise, kDoubleFinalWords[0]);
    EXPECT_EQ(state.right.noise, kDoubleFinalWords[1]);
}

template <typename T>
void expectBlockSplitsDoNotMatter()
{
    const EqCoefficients c = computeCoefficients(48000.0, 0.8f, 0.2f, 0.6f, 0.9f);
    const Stereo<T> in = testSignal<T>(3000, 99);
    StereoState whole = stateWithWords(0xFFFFFFD7u, 0xFFFFB7DDu);
    const Stereo<T> reference = processInBlocks(whole, c, in, {3000});
    const std::vector<std::vector<int>> splits = {{1}, {0, 1, 0, 2}, {17, 0, 512, 3}, {64}, {1000, 1}};
    for (const std::vector<int>& split : splits) {
        StereoState state = stateWithWords(0xFFFFFFD7u, 0xFFFFB7DDu);
        const Stereo<T> out = processInBlocks(state, c, in, split);
        ASSERT_EQ(0, std::memcmp(out.left.data(), reference.left.data(), sizeof(T) * in.left.size()));
        ASSERT_EQ(0, std::memcmp(out.right.data(), reference.right.data(), sizeof(T) * in.left.size()));
        EXPECT_EQ(state.left.noise, whole.left.noise);
        EXPECT_EQ(state.right.noise, whole.right.noise);
    }
}

TEST(StereoFloat, AnyBlockSplitGivesTheSameStream)
{
    expectBlockSplitsDoNotMatter<float>();
}
TEST(StereoDouble, AnyBlockSplitGivesTheSameStream)
{
    expectBlockSplitsDoNotMatter<double>();
}

template <typename T>
void expectInPlaceEqualsSeparateBuffers()
{
    const EqCoefficients c = computeCoefficients(44100.0, 0.3f, 0.7f, 0.5f, 0.1f);
    const Stereo<T> in = testSignal<T>(700, 5);
    StereoState separate = stateWithWords(111111u, 2222222u);
    const Stereo<T> expected = processInBlocks(separate, c, in, {700});

    StereoState inPlace = stateWithWords(111111u, 2222222u);
    Stereo<T> buffers = in;
    processStereo(inPlace, c, buffers.left.data(), buffers.right.data(), buffers.left.data(), buffers.right.data(),
                  700);
    EXPECT_EQ(0, std::memcmp(buffers.left.data(), expected.left.data(), sizeof(T) * 700));
    EXPECT_EQ(0, std::memcmp(buffers.right.data(), expected.right.data(), sizeof(T) * 700));

    // Left and right swapped between input and output.
    StereoState swapped = stateWithWords(111111u, 2222222u);
    Stereo<T> crossed = in;
    processStereo(swapped, c, crossed.left.data(), crossed.right.data(), crossed.right.data(), crossed.left.data(),
                  700);
    EXPECT_EQ(0, std::memcmp(crossed.right.data(), expected.left.data(), sizeof(T) * 700));
    EXPECT_EQ(0, std::memcmp(crossed.left.data(), expected.right.data(), sizeof(T) * 700));
}

TEST(StereoFloat, InPlaceBuffersEqualSeparateOnes)
{
    expectInPlaceEqualsSeparateBuffers<float>();
}
TEST(StereoDouble, InPlaceBuffersEqualSeparateOnes)
{
    expectInPlaceEqualsSeparateBuffers<double>();
}

TEST(Stereo, BothFormatsLeaveTheWordsInTheSameStateAndMayAlternate)
{
    const EqCoefficients c = computeCoefficients(96000.0, 0.5f, 0.9f, 0.1f, 0.5f);
    const Stereo<float> inF = testSignal<float>(1000, 7);
    Stereo<double> inD(1000);
    for (std::size_t i = 0; i < 1000; ++i) {
        inD.left[i] = inF.left[i];
        inD.right[i] = inF.right[i];
    }
    StereoState viaFloat = stateWithWords(0xFFFFFFFFu, 0xFFFFFFFEu);
    StereoState viaDouble = viaFloat;
    processInBlocks(viaFloat, c, inF, {1000});
    const Stereo<double> outD = processInBlocks(viaDouble, c, inD, {1000});
    EXPECT_EQ(viaFloat.left.noise, viaDouble.left.noise);
    EXPECT_EQ(viaFloat.right.noise, viaDouble.right.noise);
    EXPECT_EQ(0, std::memcmp(&viaFloat.left.upper, &viaDouble.left.upper, sizeof viaFloat.left.upper * 3));

    // Alternating the formats continues one stream: the double output of a
    // block equals the one the double loop alone would have made.
    StereoState alternating = stateWithWords(0xFFFFFFFFu, 0xFFFFFFFEu);
    std::vector<float> scratchL(100), scratchR(100);
    processStereo(alternating, c, inF.left.data(), inF.right.data(), scratchL.data(), scratchR.data(), 100);
    std::vector<double> outL(900), outR(900);
    processStereo(alternating, c, inD.left.data() + 100, inD.right.data() + 100, outL.data(), outR.data(), 900);
    EXPECT_EQ(0, std::memcmp(outL.data(), outD.left.data() + 100, sizeof(double) * 900));
    EXPECT_EQ(0, std::memcmp(outR.data(), outD.right.data() + 100, sizeof(double) * 900));
}

TEST(Stereo, AnEmptyOrNegativeBlockTouchesNothing)
{
    const EqCoefficients c = computeCoefficients(44100.0, 0.2f, 0.2f, 0.2f, 0.2f);
    StereoState state = stateWithWords(123456u, 654321u);
    const Stereo<float> in = testSignal<float>(64, 3);
    Stereo<float> out(64);
    processInBlocks(state, c, in, {64});
    const StereoState before = state;
    out.left.assign(64, 7.0f);
    for (int frames : {0, -1, -1000})
        processStereo(state, c, in.left.data(), in.right.data(), out.left.data(), out.right.data(), frames);
    double dOut = 7.0;
    processStereo(state, c, static_cast<const double*>(nullptr), nullptr, &dOut, &dOut, 0);
    EXPECT_EQ(0, std::memcmp(&state, &before, sizeof state));
    EXPECT_EQ(out.left[0], 7.0f);
    EXPECT_EQ(dOut, 7.0);
}

TEST(StereoDouble, NeutralSettingsReturnTheInputUpToRounding)
{
    const EqCoefficients c = computeCoefficients(44100.0, 0.5f, 0.5f, 0.5f, 0.5f);
    StereoState state = stateWithWords(1u << 31, 77777u);
    const Stereo<double> in = testSignal<double>(5000, 11);
    const Stereo<double> out = processInBlocks(state, c, in, {256});
    for (std::size_t i = 0; i < 5000; ++i) {
        if (std::fabs(in.left[i]) >= 1.18e-23) {
            ASSERT_NEAR(out.left[i], in.left[i], 1e-13) << i;
        }
        if (std::fabs(in.right[i]) >= 1.18e-23) {
            ASSERT_NEAR(out.right[i], in.right[i], 1e-13) << i;
        }
    }
}

TEST(Stereo, SilenceInGivesATinyPositiveSignalOut)
{
    const EqCoefficients c = computeCoefficients(44100.0, 0.5f, 0.5f, 0.5f, 0.5f);
    StereoState state = stateWithWords(0xFFFFFFD7u, 0xFFFFB7DDu);
    Stereo<double> silence(2048);
    const Stereo<double> out = processInBlocks(state, c, silence, {2048});
    for (std::size_t i = 1000; i < 2048; ++i) {
        EXPECT_GT(out.left[i], 0.0);
        EXPECT_LT(out.left[i], 1e-7);
        EXPECT_TRUE(std::isnormal(out.right[i]));
    }
}

} // namespace
} // namespace ostrelline

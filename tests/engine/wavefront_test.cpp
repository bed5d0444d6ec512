// The vectorised block loops against the plain ones, bit for bit, on every
// path this processor can run.
#include "bits.h"
#include "paths.h"
#include "engine/coefficients.h"
#include "engine/mono.h"
#include "engine/noise.h"
#include "engine/stereo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace ostrelline {
namespace {

#include "golden/golden_vectors.inc"

using testing::EnginePathUnderTest;
using testing::fastPaths;
using testing::fastPathsNotRun;
using testing::plainPath;
using testing::toBits;
using testing::toBits32;

bool sameState(const ChannelState& a, const ChannelState& b)
{
    return std::memcmp(a.upper, b.upper, sizeof a.upper) == 0 && std::memcmp(a.middle, b.middle, sizeof a.middle) == 0
           && std::memcmp(a.lower, b.lower, sizeof a.lower) == 0 && a.noise == b.noise;
}

template <typename T>
bool sameSamples(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0);
}

// Programme material in runs of one kind, mixing what the filters see every
// day with what decides bit-exactness: silence and values around the guard's
// threshold, subnormal floats, full scale and beyond, and doubles halfway
// between two floats.
class Material {
public:
    explicit Material(std::uint32_t seed) : rng_(seed) {}

    double next()
    {
        if (left_ == 0) {
            kind_ = static_cast<int>(rng_() % 8);
            left_ = 1 + static_cast<int>(rng_() % 96);
        }
        --left_;
        const double sign = (rng_() & 1) ? -1.0 : 1.0;
        phase_ += 0.01 + 0.3 * uniform();
        switch (kind_) {
        case 0:
            return rng_() % 3 == 0 ? -0.0 : 0.0;
        case 1: {
            const double around[] = {kGuardThreshold,
                                     std::nextafter(kGuardThreshold, 0.0),
                                     std::nextafter(kGuardThreshold, 1.0),
                                     1e-30,
                                     1e-20,
                                     3e-24};
            return sign * std::ldexp(around[rng_() % 6], static_cast<int>(rng_() % 5) - 2);
        }
        case 2:
            return sign * std::ldexp(static_cast<double>(1 + rng_() % 0x7FFFFF), -149);
        case 3: {
            const double full[] = {1.0, 1.0 - 0x1p-24, 0.99999, 1.0 + 0x1p-23};
            return sign * full[rng_() % 4];
        }
        case 4:
            return sign * (1.0 + 7.0 * uniform());
        case 5: {
            const float f = static_cast<float>(std::sin(phase_));
            return (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f))) * 0.5;
        }
        default:
            return 0.9 * std::sin(phase_) + 0.05 * (uniform() - 0.5);
        }
    }

private:
    double uniform() { return static_cast<double>(rng_()) / 4294967296.0; }
    std::mt19937 rng_;
    int kind_ = 0;
    int left_ = 0;
    double phase_ = 0.0;
};

// Controls inside and outside 0..1, with the exact values that matter: 0.5
// (gain 1), -0.5 (gain 0) and the ends of the range.
float randomControl(std::mt19937& rng)
{
    const float special[] = {0.5f, 0.0f, 1.0f, -0.5f, 0.5f, 1.5f};
    if (rng() % 3 == 0)
        return special[rng() % 6];
    return -0.5f + 2.5f * static_cast<float>(rng() % 100000) / 100000.0f;
}

EqCoefficients randomCoefficients(std::mt19937& rng)
{
    const double rate = 22050.0 + static_cast<double>(rng() % (192000 - 22050 + 1));
    return computeCoefficients(rate, randomControl(rng), randomControl(rng), randomControl(rng), randomControl(rng));
}

int randomBlock(std::mt19937& rng)
{
    // Either side of each layout's fill depth (skew times one less than the
    // stages per group: 2, 6, 14 or 21 steps) and of a vector of frames, and
    // more than a chunk.
    const int sizes[] = {0, 1, 2, 3, 6, 7, 8, 9, 14, 15, 16, 21, 22, 31, 32, 33, 64, 255, 256, 257, 600};
    return sizes[rng() % (sizeof(sizes) / sizeof(sizes[0]))];
}

enum class Buffers { separate, inPlace, swapped };

template <typename T>
struct StereoBlock {
    std::vector<T> left, right;
};

// One block through one path, with the buffers arranged as the host may.
template <typename T>
StereoBlock<T> runStereo(const EnginePathUnderTest& path, StereoState& state, const EqCoefficients& c,
                         const StereoBlock<T>& in, Buffers buffers)
{
    const int n = static_cast<int>(in.left.size());
    StereoBlock<T> out{std::vector<T>(in.left.size(), T(-9)), std::vector<T>(in.left.size(), T(-9))};
    auto process = [&](const T* l, const T* r, T* ol, T* orr) {
        if constexpr (std::is_same_v<T, float>)
            path.stereoFloat(state, c, l, r, ol, orr, n);
        else
            path.stereoDouble(state, c, l, r, ol, orr, n);
    };
    switch (buffers) {
    case Buffers::separate:
        process(in.left.data(), in.right.data(), out.left.data(), out.right.data());
        break;
    case Buffers::inPlace:
        out = in;
        process(out.left.data(), out.right.data(), out.left.data(), out.right.data());
        break;
    case Buffers::swapped:
        out.left = in.right; // the left output lands where the right input was
        out.right = in.left;
        process(out.right.data(), out.left.data(), out.left.data(), out.right.data());
        break;
    }
    return out;
}

template <typename T>
StereoBlock<T> materialBlock(Material& left, Material& right, int n)
{
    StereoBlock<T> block{std::vector<T>(static_cast<std::size_t>(n)), std::vector<T>(static_cast<std::size_t>(n))};
    for (int i = 0; i < n; ++i) {
        block.left[static_cast<std::size_t>(i)] = static_cast<T>(left.next());
        block.right[static_cast<std::size_t>(i)] = static_cast<T>(right.next());
    }
    return block;
}

template <typename T>
void expectSameStereoBlock(const EnginePathUnderTest& path, StereoState& plain, StereoState& fast,
                           const EqCoefficients& c, const StereoBlock<T>& in, Buffers buffers)
{
    const StereoBlock<T> expected = runStereo(plainPath(), plain, c, in, buffers);
    const StereoBlock<T> actual = runStereo(path, fast, c, in, buffers);
    ASSERT_TRUE(sameSamples(actual.left, expected.left));
    ASSERT_TRUE(sameSamples(actual.right, expected.right));
    ASSERT_TRUE(sameState(fast.left, plain.left));
    ASSERT_TRUE(sameState(fast.right, plain.right));
}

TEST(FastPaths, StereoLoopsMatchThePlainOnesOverRandomProgrammes)
{
    for (const EnginePathUnderTest& path : fastPaths()) {
        for (std::uint32_t trial = 0; trial < 24; ++trial) {
            SCOPED_TRACE(path.name + " trial " + std::to_string(trial));
            std::mt19937 rng(trial * 7919u + 1u);
            Material left(trial * 2 + 100), right(trial * 2 + 101);
            StereoState plain;
            plain.left.noise = static_cast<std::uint32_t>(rng()) | 1u;
            plain.right.noise = trial % 4 == 0 ? plain.left.noise ^ 0x100u : static_cast<std::uint32_t>(rng()) | 1u;
            StereoState fast = plain;
            EqCoefficients c = randomCoefficients(rng);
            for (int block = 0; block < 30; ++block) {
                SCOPED_TRACE("block " + std::to_string(block));
                if (rng() % 5 == 0)
                    c = randomCoefficients(rng); // a parameter or rate change between blocks
                const int n = randomBlock(rng);
                const Buffers buffers = static_cast<Buffers>(rng() % 3);
                if (rng() % 2 == 0)
                    expectSameStereoBlock(path, plain, fast, c, materialBlock<float>(left, right, n), buffers);
                else
                    expectSameStereoBlock(path, plain, fast, c, materialBlock<double>(left, right, n), buffers);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

TEST(FastPaths, MonoKernelMatchesThePlainOneOverRandomProgrammes)
{
    for (const EnginePathUnderTest& path : fastPaths()) {
        for (std::uint32_t trial = 0; trial < 24; ++trial) {
            SCOPED_TRACE(path.name + " trial " + std::to_string(trial));
            std::mt19937 rng(trial * 104729u + 3u);
            Material material(trial + 500);
            ChannelState plain;
            plain.noise = static_cast<std::uint32_t>(rng()) | 1u;
            ChannelState fast = plain;
            EqCoefficients c = randomCoefficients(rng);
            for (int block = 0; block < 30; ++block) {
                SCOPED_TRACE("block " + std::to_string(block));
                if (rng() % 5 == 0)
                    c = randomCoefficients(rng);
                const std::uint32_t n = static_cast<std::uint32_t>(randomBlock(rng));
                const std::uint32_t stride = 1 + rng() % 3;
                const bool inPlace = rng() % 2 == 0;
                // Interleaved with other channels' samples, which must stay as they are.
                std::vector<float> buffer(static_cast<std::size_t>(n) * stride + 1);
                for (float& x : buffer)
                    x = static_cast<float>(material.next());
                std::vector<float> expected(buffer.size(), -9.0f), actual(buffer.size(), -9.0f);
                if (inPlace) {
                    expected = buffer;
                    actual = buffer;
                    plainPath().mono(plain, c, expected.data(), expected.data(), n, stride);
                    path.mono(fast, c, actual.data(), actual.data(), n, stride);
                } else {
                    plainPath().mono(plain, c, buffer.data(), expected.data(), n, stride);
                    path.mono(fast, c, buffer.data(), actual.data(), n, stride);
                }
                ASSERT_TRUE(sameSamples(actual, expected));
                ASSERT_TRUE(sameState(fast, plain));
            }
        }
    }
}

TEST(FastPaths, ReproduceTheGoldenVectors)
{
    for (const EnginePathUnderTest& path : fastPaths()) {
        SCOPED_TRACE(path.name);
        {
            const EqCoefficients c = testing::coefficientsFromBits(kStereoCoefficients);
            StereoState state;
            state.left.noise = kStereoWords[0];
            state.right.noise = kStereoWords[1];
            const std::size_t n = std::size(kFloatInLeft);
            std::vector<float> inL(n), inR(n), outL(n), outR(n);
            for (std::size_t i = 0; i < n; ++i) {
                inL[i] = testing::fromBits32(kFloatInLeft[i]);
                inR[i] = testing::fromBits32(kFloatInRight[i]);
            }
            // In uneven blocks, so the chunks and wavefront edges fall anywhere.
            for (std::size_t at = 0, size = 1; at < n; at += size, size = size * 3 + 1) {
                size = std::min(size, n - at);
                path.stereoFloat(state, c, inL.data() + at, inR.data() + at, outL.data() + at, outR.data() + at,
                                 static_cast<std::int32_t>(size));
            }
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(toBits32(outL[i]), kFloatOutLeft[i]) << "left frame " << i;
                ASSERT_EQ(toBits32(outR[i]), kFloatOutRight[i]) << "right frame " << i;
            }
            EXPECT_EQ(state.left.noise, kFloatFinalWords[0]);
            EXPECT_EQ(state.right.noise, kFloatFinalWords[1]);
        }
        {
            const EqCoefficients c = testing::coefficientsFromBits(kStereoCoefficients);
            StereoState state;
            state.left.noise = kStereoWords[0];
            state.right.noise = kStereoWords[1];
            const std::size_t n = std::size(kDoubleInLeft);
            std::vector<double> inL(n), inR(n), outL(n), outR(n);
            for (std::size_t i = 0; i < n; ++i) {
                inL[i] = testing::fromBits(kDoubleInLeft[i]);
                inR[i] = testing::fromBits(kDoubleInRight[i]);
            }
            path.stereoDouble(state, c, inL.data(), inR.data(), outL.data(), outR.data(), static_cast<std::int32_t>(n));
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(toBits(outL[i]), kDoubleOutLeft[i]) << "left frame " << i;
                ASSERT_EQ(toBits(outR[i]), kDoubleOutRight[i]) << "right frame " << i;
            }
            EXPECT_EQ(state.left.noise, kDoubleFinalWords[0]);
            EXPECT_EQ(state.right.noise, kDoubleFinalWords[1]);
        }
        {
            const EqCoefficients c = testing::coefficientsFromBits(kMonoCoefficients);
            ChannelState state;
            state.noise = kMonoWord;
            const std::size_t n = std::size(kMonoIn);
            std::vector<float> in(n), out(n);
            for (std::size_t i = 0; i < n; ++i)
                in[i] = testing::fromBits32(kMonoIn[i]);
            path.mono(state, c, in.data(), out.data(), static_cast<std::uint32_t>(n), 1);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(toBits32(out[i]), kMonoOut[i]) << "frame " << i;
            EXPECT_EQ(state.noise, kMonoFinalWord);
        }
    }
}

// With every control at -0.5 each gain is 0, the cascade gives exactly 0.0
// and the float output is the dither alone: it shows which word each frame's
// dither used, which ordinary material would hide in all but one sample in
// about a hundred million.
TEST(FastPaths, ZeroGainsShowTheWordBehindEveryFramesDither)
{
    const EqCoefficients silent = computeCoefficients(48000.0, -0.5f, -0.5f, -0.5f, -0.5f);
    for (const EnginePathUnderTest& path : fastPaths()) {
        SCOPED_TRACE(path.name);
        StereoState state;
        state.left.noise = 0x12345678u;
        state.right.noise = 0x12345679u; // within 2^30: the separation rule fires
        ChannelState channel;
        channel.noise = 0xDEADBEEFu;
        std::uint32_t left = state.left.noise, right = state.right.noise, mono = channel.noise;
        Material material(77);
        for (int n : {1, 7, 8, 300, 3}) {
            std::vector<float> inL(static_cast<std::size_t>(n)), inR(inL.size()), outL(inL.size()), outR(inL.size());
            for (std::size_t i = 0; i < inL.size(); ++i) {
                inL[i] = static_cast<float>(material.next());
                inR[i] = static_cast<float>(material.next());
            }
            path.stereoFloat(state, silent, inL.data(), inR.data(), outL.data(), outR.data(), n);
            std::vector<float> outM(inL.size());
            path.mono(channel, silent, inL.data(), outM.data(), static_cast<std::uint32_t>(n), 1);
            for (std::size_t i = 0; i < inL.size(); ++i) {
                stepNoise(left);
                stepNoise(right);
                separateNoise(left, right);
                stepNoise(mono);
                ASSERT_EQ(outL[i], static_cast<float>(0.0 + ditherAmount(left, 0))) << i;
                ASSERT_EQ(outR[i], static_cast<float>(0.0 + ditherAmount(right, 0))) << i;
                ASSERT_EQ(outM[i], ditherExtendedToFloat(0.0, mono, 0)) << i;
                ASSERT_NE(outL[i], 0.0f);
            }
        }
        EXPECT_EQ(state.left.noise, left);
        EXPECT_EQ(state.right.noise, right);
        EXPECT_EQ(channel.noise, mono);
    }
}

template <typename T>
void expectNonFiniteHandledAlike(const EnginePathUnderTest& path, T bad, int at, int n)
{
    const EqCoefficients c = computeCoefficients(96000.0, 0.6f, 0.4f, 0.7f, 0.3f);
    Material left(5), right(6);
    StereoState plain;
    plain.left.noise = 0xFFFFFFD7u;
    plain.right.noise = 0xFFFFB7DDu;
    StereoState fast = plain;
    StereoBlock<T> in = materialBlock<T>(left, right, n);
    in.left[static_cast<std::size_t>(at)] = bad;
    in.right[static_cast<std::size_t>(n - 1)] = -bad;
    expectSameStereoBlock(path, plain, fast, c, in, Buffers::separate);
    expectSameStereoBlock(path, plain, fast, c, materialBlock<T>(left, right, n), Buffers::separate);
}

TEST(FastPaths, NonFiniteAndOverflowingSamplesGiveTheSameOutputsAndRecovery)
{
    for (const EnginePathUnderTest& path : fastPaths()) {
        SCOPED_TRACE(path.name);
        for (int n : {1, 9, 300}) {
            expectNonFiniteHandledAlike(path, std::numeric_limits<float>::quiet_NaN(), n / 2, n);
            expectNonFiniteHandledAlike(path, std::numeric_limits<float>::infinity(), 0, n);
            expectNonFiniteHandledAlike(path, std::numeric_limits<double>::quiet_NaN(), n - 1, n);
            expectNonFiniteHandledAlike(path, std::numeric_limits<double>::max(), n / 3, n);
            expectNonFiniteHandledAlike(path, 1e30f, n / 2, n);
        }
        ChannelState plain, fast;
        plain.noise = fast.noise = 4242u;
        const EqCoefficients c = computeCoefficients(44100.0, 0.9f, 0.1f, 0.5f, 0.5f);
        Material material(9);
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 0.0f}) {
            std::vector<float> in(40), expected(40), actual(40);
            for (float& x : in)
                x = static_cast<float>(material.next());
            in[17] = bad;
            plainPath().mono(plain, c, in.data(), expected.data(), 40, 1);
            path.mono(fast, c, in.data(), actual.data(), 40, 1);
            ASSERT_TRUE(sameSamples(actual, expected));
            ASSERT_TRUE(sameState(fast, plain));
        }
    }
}

TEST(FastPaths, ZeroFramesTouchNothing)
{
    const EqCoefficients c = computeCoefficients(44100.0, 0.2f, 0.2f, 0.2f, 0.2f);
    for (const EnginePathUnderTest& path : fastPaths()) {
        SCOPED_TRACE(path.name);
        StereoState state;
        state.left.upper[3].level = 0.25;
        state.left.noise = 5u;
        state.right.noise = 6u;
        const StereoState before = state;
        float f = 7.0f;
        double d = 7.0;
        for (int frames : {0, -1, -100000}) {
            path.stereoFloat(state, c, nullptr, nullptr, &f, &f, frames);
            path.stereoDouble(state, c, nullptr, nullptr, &d, &d, frames);
        }
        ChannelState channel = state.left;
        path.mono(channel, c, nullptr, &f, 0, 1);
        EXPECT_TRUE(sameState(state.left, before.left));
        EXPECT_TRUE(sameState(state.right, before.right));
        EXPECT_TRUE(sameState(channel, before.left));
        EXPECT_EQ(f, 7.0f);
        EXPECT_EQ(d, 7.0);
    }
}

// The tests above, and the vector dither's, run every path of this build that
// the processor runs; one it cannot run is named here, with the reason.
TEST(FastPaths, EveryPathOfThisBuildRunsOnThisProcessor)
{
    std::string skipped;
    for (const testing::PathNotRun& path : fastPathsNotRun())
        skipped += (skipped.empty() ? "" : "; ") + path.name + " (" + path.reason + ")";
    if (!skipped.empty())
        GTEST_SKIP() << "not compared with the plain loops and the scalar dither here: " << skipped;
}

} // namespace
} // namespace ostrelline

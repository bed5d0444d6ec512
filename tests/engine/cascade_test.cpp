#include "bits.h"
#include "engine/cascade.h"
#include "engine/coefficients.h"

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
using testing::toBits;

TEST(Cascade, MatchesTheReferenceTranscriptionBitForBit)
{
    const EqCoefficients c = coefficientsFromBits(kCascadeCoefficients);
    ChannelState state;
    for (std::size_t i = 0; i < std::size(kCascadeInput); ++i) {
        const double y = runCascade(state, c, testing::fromBits(kCascadeInput[i]));
        ASSERT_EQ(toBits(y), kCascadeOutput[i]) << "sample " << i;
    }
}

TEST(Cascade, NeutralSettingsGiveTheInputBackUpToRounding)
{
    for (double rate : {22050.0, 44100.0, 96000.0}) {
        const EqCoefficients c = computeCoefficients(rate, 0.5f, 0.5f, 0.5f, 0.5f);
        ChannelState state;
        std::uint32_t lcg = 12345;
        for (int i = 0; i < 20000; ++i) {
            lcg = lcg * 1664525u + 1013904223u;
            const double x = (static_cast<double>(lcg) / 4294967296.0 - 0.5) * 1.8;
            EXPECT_NEAR(runCascade(state, c, x), x, 1e-13) << "sample " << i;
        }
    }
}

TEST(Cascade, ConstantInputSettlesToTheBassGainToTheFourth)
{
    struct Case {
        float high, hmid, lmid, bass;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 1.0f}, {0.0f, 1.0f, 0.3f, 0.0f}, {1.0f, 0.0f, 1.0f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.5f}};
    for (const Case& k : cases) {
        const EqCoefficients c = computeCoefficients(44100.0, k.high, k.hmid, k.lmid, k.bass);
        ChannelState state;
        double y = 0.0;
        for (int i = 0; i < 400000; ++i)
            y = runCascade(state, c, 0.25);
        const double expected = std::pow(static_cast<double>(k.bass) + 0.5, 4.0) * 0.25;
        EXPECT_NEAR(y, expected, 1e-9 * expected) << "bass " << k.bass;
    }
}

// Gain in dB of one split section at a frequency, measured by running a sine
// through it and correlating the settled output with the input's phases.
double sectionGainDb(double K, double frequency, double rate)
{
    SplitSection section;
    const double w = 2.0 * 3.14159265358979323846 * frequency / rate;
    const int settle = static_cast<int>(rate), measure = static_cast<int>(rate);
    double inPhase = 0.0, quadrature = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const double y = runSection(section, K, std::sin(w * n));
        if (n >= settle) {
            inPhase += y * std::sin(w * n);
            quadrature += y * std::cos(w * n);
        }
    }
    const double amplitude = 2.0 * std::sqrt(inPhase * inPhase + quadrature * quadrature) / measure;
    return 20.0 * std::log10(amplitude);
}

TEST(Cascade, SplitFrequenciesFollowTheSampleRate)
{
    struct Case {
        double rate, upper, middle, lower;
    };
    const Case cases[] = {
        {44100.0, 3840.0, 446.0, 77.0}, {48000.0, 3920.0, 461.0, 80.0}, {96000.0, 3870.0, 517.0, 91.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rate);
        const EqCoefficients c = computeCoefficients(k.rate, 0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_NEAR(sectionGainDb(c.coeffUpper, k.upper, k.rate), -3.0, 0.1);
        EXPECT_NEAR(sectionGainDb(c.coeffMiddle, k.middle, k.rate), -3.0, 0.1);
        EXPECT_NEAR(sectionGainDb(c.coeffLower, k.lower, k.rate), -3.0, 0.1);
    }
}

TEST(Cascade, ChannelsWithTheSameInputStayIdentical)
{
    const EqCoefficients c = computeCoefficients(48000.0, 0.1f, 0.9f, 0.2f, 0.8f);
    ChannelState a, b;
    for (int i = 0; i < 1000; ++i) {
        const double x = std::sin(i * 0.01) * 0.7;
        ASSERT_EQ(toBits(runCascade(a, c, x)), toBits(runCascade(b, c, x)));
    }
}

// The one definition of the recovery after a bad sample; the block loops of
// both front ends call it (their own tests show that they do). A channel with
// a memory that is not finite or beyond the limit is cleared, word kept, and
// then runs exactly as a fresh one; every other channel is left alone.
TEST(Cascade, RecoveryClearsExactlyTheUnusableChannelsAndKeepsTheirWord)
{
    const EqCoefficients c = computeCoefficients(44100.0, 0.7f, 0.3f, 0.6f, 0.4f);
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::max(), std::numeric_limits<float>::max(), 1e30};
    for (double x : bad) {
        ChannelState state;
        state.noise = 0xDEADBEEF;
        runCascade(state, c, 0.5);
        runCascade(state, c, x);
        runCascade(state, c, -x); // opposite extremes overflow the memories
        EXPECT_FALSE(filterMemoriesUsable(state)) << x;
        recoverFilterMemories(state);
        EXPECT_TRUE(filterMemoriesUsable(state));
        EXPECT_EQ(state.noise, 0xDEADBEEFu);
        EXPECT_EQ(state.lower[7].level, 0.0);

        // A fresh channel and the recovered one now agree sample for sample.
        ChannelState fresh;
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(toBits(runCascade(state, c, 0.1 * i)), toBits(runCascade(fresh, c, 0.1 * i)));
    }

    // Loud but real: +120 dBFS at the largest gains leaves the memories alone.
    const EqCoefficients loudest = computeCoefficients(44100.0, 1.0f, 1.0f, 1.0f, 1.0f);
    ChannelState healthy;
    for (int i = 0; i < 4000; ++i)
        runCascade(healthy, loudest, 1e6 * (i % 40 < 20 ? 1.0 : -1.0));
    const ChannelState before = healthy;
    recoverFilterMemories(healthy);
    EXPECT_EQ(0, std::memcmp(&healthy, &before, sizeof healthy));

    // The limit is inclusive and watches every memory of every bank.
    struct Case {
        int bank;
        bool slew;
        double value;
        bool cleared;
    };
    const Case cases[] = {
        {0, false, kMemoryLimit, false},
        {2, true, -kMemoryLimit, false},
        {1, false, std::nextafter(kMemoryLimit, 1e300), true},
        {2, true, -std::nextafter(kMemoryLimit, 1e300), true},
        {0, true, -std::numeric_limits<double>::infinity(), true},
    };
    for (const Case& k : cases) {
        ChannelState state;
        state.noise = 7u;
        SplitSection* bank[] = {state.upper, state.middle, state.lower};
        bank[0][3].level = 0.25;
        SplitSection& target = bank[k.bank][kStageCount - 1];
        (k.slew ? target.slew : target.level) = k.value;
        recoverFilterMemories(state);
        EXPECT_EQ(state.upper[3].level, k.cleared ? 0.0 : 0.25) << k.value;
        EXPECT_EQ(state.noise, 7u);
    }
}

} // namespace
} // namespace ostrelline

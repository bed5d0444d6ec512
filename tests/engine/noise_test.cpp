#include "engine/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace ostrelline {
namespace {

TEST(Guard, ReplacesOnlyMagnitudesStrictlyBelowTheThreshold)
{
    const std::uint32_t word = 3000000000u;
    const double replacement = 3000000000.0 * 1.18e-17;
    struct Case {
        double x, expected;
    };
    const Case cases[] = {
        {0.0, replacement},
        {-0.0, replacement},
        {-1e-30, replacement},
        {1e-24, replacement},
        {std::nextafter(1.18e-23, 0.0), replacement},
        {-std::nextafter(1.18e-23, 0.0), replacement},
        {1.18e-23, 1.18e-23},
        {-1.18e-23, -1.18e-23},
        {1e-20, 1e-20},
        {-0.75, -0.75},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guardDenormal(c.x, word), c.expected) << c.x;
    EXPECT_TRUE(std::isnan(guardDenormal(std::numeric_limits<double>::quiet_NaN(), word)));
    EXPECT_GT(guardDenormal(-1e-30, 1u), 0.0);
    EXPECT_LT(guardDenormal(0.0, 0xFFFFFFFFu), 5.1e-8);
}

TEST(Dither, ExponentComesFromTheFloatRoundedValue)
{
    struct Case {
        double y;
        int exponent;
    };
    const Case cases[] = {
        {0.0, 0},
        {1.0, 1},
        {0.75, 0},
        {std::nextafter(1.0, 0.0), 1}, // rounds up to 1.0f
        {-std::nextafter(1.0, 0.0), 1},
        {0.9999999, 0}, // stays below 1.0f
        {3.0, 2},
        {1e-40, -132}, // a subnormal float
    };
    for (const Case& c : cases)
        EXPECT_EQ(floatExponent(c.y), c.exponent) << c.y;
}

TEST(Dither, AmountIsTheCentredWordScaledByAnExactPowerOfTwo)
{
    EXPECT_EQ(ditherAmount(2147483647u, 5), 0.0);
    for (int e : {-148, -20, 0, 1, 60, 128}) {
        const double unit = (4294967295.0 - 2147483647.0) * 3.553e-44;
        EXPECT_EQ(ditherAmount(0xFFFFFFFFu, e), std::ldexp(unit, e + 62)) << e;
        EXPECT_EQ(ditherAmount(0xFFFFFFFFu, e), std::pow(2.0, e + 62) * unit) << e;
    }
    // At exponent 0 (an output of 0.0) the amount stays below 3.53e-16.
    EXPECT_LT(std::fabs(ditherAmount(1u, 0)), 3.53e-16);
    EXPECT_LT(std::fabs(ditherAmount(0xFFFFFFFFu, 0)), 3.53e-16);
}

TEST(Noise, XorshiftStepMatchesHandComputedValues)
{
    std::uint32_t word = 1;
    stepNoise(word);
    EXPECT_EQ(word, 270369u); // 1 ^ 1<<13 = 0x2001, ^ >>17 = 0x2001, ^ <<5 = 0x42021
    word = 0x80000000u;
    stepNoise(word);
    EXPECT_EQ(word, 0x80004000u ^ (0x80004000u << 5));
}

TEST(Noise, WordsNeverBecomeZero)
{
    std::uint32_t word = 0xFFFFFFD7u;
    for (int i = 0; i < 5000000; ++i) {
        stepNoise(word);
        ASSERT_NE(word, 0u) << "after step " << i;
    }
}

TEST(Noise, SeedIsTwoToTheThirtyTwoMinusTheDrawAndNeverBelowTheFloor)
{
    std::srand(1);
    std::uint32_t draws[200];
    for (std::uint32_t& d : draws)
        d = static_cast<std::uint32_t>(std::rand());
    std::srand(1);
    std::size_t next = 0;
    for (int i = 0; i < 100; ++i) {
        const std::uint32_t seed = seedNoise();
        while (draws[next] == 0)
            ++next; // a draw of 0 is drawn again
        EXPECT_EQ(seed, 0u - draws[next]);
        EXPECT_GE(seed, kSeedFloor);
        ++next;
    }
}

TEST(Separation, StepsTheRightWordOnlyWhenTheWordsAreCloserThanTwoToTheThirty)
{
    struct Case {
        std::uint32_t left, right;
        bool extraStep;
    };
    const Case cases[] = {
        {12345u, 12345u, true},
        {0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {1000u, 1000u + (1u << 30) - 1, true},
        {1000u + (1u << 30) - 1, 1000u, true},
        {5u, 0xFFFFFFF0u, true},            // close across the wrap
        {1000u, 1000u + (1u << 30), false}, // exactly 2^30 apart
        {1000u + (1u << 30), 1000u, false},
        {7u, 7u + (1u << 31), false}, // 2^31 apart
        {0x10000000u, 0x90000000u, false},
    };
    for (const Case& c : cases) {
        std::uint32_t right = c.right;
        separateNoise(c.left, right);
        std::uint32_t stepped = c.right;
        stepNoise(stepped);
        EXPECT_EQ(right, c.extraStep ? stepped : c.right) << c.left << " " << c.right;
    }
}

} // namespace
} // namespace ostrelline

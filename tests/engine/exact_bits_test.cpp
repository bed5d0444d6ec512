#include "bits.h"
#include "engine/exact_bits.h"
#include "engine/exact_dither.h"
#include "engine/mono.h"
#include "engine/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace ostrelline {
namespace {

#include "golden/golden_vectors.inc"

using testing::fromBits32;
using testing::toBits;
using testing::toBits32;

TEST(ExactBits, PowerOfTwoIsLdexpOfOneOverTheWholeNormalRange)
{
    for (int n = -1022; n <= 1023; ++n)
        ASSERT_EQ(toBits(powerOfTwo(n)), toBits(std::ldexp(1.0, n))) << n;
}

// Every float exponent field with mantissas at both ends and in between,
// every subnormal width, zero, infinities and NaN; then doubles that round
// to float across a power of two or into the subnormal range.
TEST(ExactBits, RoundedFloatExponentIsFrexpOfTheFloatRoundedValue)
{
    std::mt19937 rng(1);
    for (std::uint32_t field = 0; field <= 0xFF; ++field) {
        for (std::uint32_t mantissa : {0u, 1u, 2u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu, 0x123456u,
                                       static_cast<std::uint32_t>(rng()) & 0x7FFFFFu}) {
            for (std::uint32_t sign : {0u, 0x80000000u}) {
                const float f = fromBits32(sign | field << 23 | mantissa);
                ASSERT_EQ(roundedFloatExponent(f), floatExponent(f)) << std::hex << toBits32(f);
            }
        }
    }
    for (int width = 1; width <= 23; ++width) {
        const std::uint32_t low = 1u << (width - 1), high = (1u << width) - 1;
        for (std::uint32_t mantissa : {low, high, low | (high >> 1)}) {
            ASSERT_EQ(roundedFloatExponent(fromBits32(mantissa)), floatExponent(fromBits32(mantissa))) << width;
        }
    }
    const double doubles[] = {std::nextafter(1.0, 0.0), 1.0 - 0x1p-25, 1.0 - 0x1p-24, 0x1p-126 * (1.0 - 0x1p-30),
                              0x1p-150, 0x1p-149 * 0.75, 1e-300, 3.4028235677973366e38, 1e39,
                              std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::denorm_min(), 0.0, -0.0};
    for (double y : doubles) {
        EXPECT_EQ(roundedFloatExponent(y), floatExponent(y)) << y;
        EXPECT_EQ(roundedFloatExponent(-y), floatExponent(-y)) << -y;
    }
}

// The dither decides the float only for doubles within about 6e-9 of a step
// from a midpoint between two floats: take exactly such values.
TEST(ExactBits, DitherMatchesTheLibraryFormsAtFloatMidpoints)
{
    std::mt19937 rng(2);
    for (int i = 0; i < 20000; ++i) {
        const float f = fromBits32(static_cast<std::uint32_t>(rng()) & 0xBFFFFFFFu); // finite, below 2^65
        const double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 0.0f))) * 0.5;
        const double y = mid + std::ldexp(static_cast<double>(static_cast<int>(rng() % 9) - 4), std::ilogb(mid) - 52);
        const std::uint32_t word = static_cast<std::uint32_t>(rng());
        const int e = floatExponent(y);
        ASSERT_EQ(toBits(exactDitherAmount(word, e)), toBits(ditherAmount(word, e))) << y;
        ASSERT_EQ(toBits32(static_cast<float>(y + exactDitherAmount(word, e))),
                  toBits32(static_cast<float>(y + ditherAmount(word, e)))) << y;
        ASSERT_EQ(toBits32(exactDitherExtendedToFloat(y, word, e)), toBits32(ditherExtendedToFloat(y, word, e))) << y;
    }
    for (const DitherCase& k : kDitherCases) {
        const double x = testing::fromBits(k.x);
        EXPECT_EQ(toBits32(exactDitherExtendedToFloat(x, k.word, k.exponent)), k.extended) << x;
        EXPECT_EQ(toBits32(static_cast<float>(x + exactDitherAmount(k.word, k.exponent))), k.plain) << x;
    }
}

} // namespace
} // namespace ostrelline

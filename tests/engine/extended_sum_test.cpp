#include "bits.h"
#include "engine/extended_sum.h"
#include "engine/noise.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

namespace ostrelline {
namespace {

#include "golden/golden_vectors.inc"

using testing::fromBits;
using testing::toBits32;

#if defined(OSTRELLINE_HAS_EXTENDED_SUM)

TEST(ExtendedSum, GivesTheGoldenDitherSumsThatRoundTwice)
{
    for (const DitherCase& k : kDitherCases) {
        const double x = fromBits(k.x);
        SCOPED_TRACE(x);
        EXPECT_EQ(toBits32(x87DitherSum(x, centredWord(k.word), ditherPower(k.exponent))), k.extended);
    }
}

long double valueOf(const ExtendedValue& v)
{
    const long double magnitude = std::ldexp(static_cast<long double>(v.significand), v.exponent);
    return v.negative ? -magnitude : magnitude;
}

TEST(ExtendedSum, RoundsTiesToEvenAndWhatLiesBelowTheGuardBitsStillCounts)
{
    constexpr std::uint64_t kTop = std::uint64_t(1) << 63;
    const ExtendedValue one = {false, 1, 0};
    struct Case {
        const char* what;
        ExtendedValue a, b;
        long double sum;
    };
    const Case cases[] = {
        {"a tie rounds to the even 1", one, {false, 1, -64}, 1.0L},
        {"a tie rounds up to the even neighbour", {false, kTop + 1, -63}, {false, 1, -64}, 1.0L + 0x1p-62L},
        {"just above a tie rounds up", one, {false, kTop + 1, -127}, 1.0L + 0x1p-63L},
        {"just beyond a tie below a power of two rounds down", one, {true, kTop + 1, -128}, 1.0L - 0x1p-64L},
        {"a value 2^-200 of the other leaves it", one, {true, 1, -200}, 1.0L},
        {"x - x is +0", {true, 3, -2}, {false, 3, -2}, 0.0L},
    };
    for (const Case& c : cases) {
        const ExtendedValue sum = extended::sum(c.a, c.b);
        EXPECT_EQ(valueOf(sum), c.sum) << c.what;
        EXPECT_EQ(std::signbit(valueOf(sum)), std::signbit(c.sum)) << c.what;
    }
}

#if LDBL_MANT_DIG == 64
// Where the processor has the extended format, it is the oracle: the sum as
// the x87 unit forms it, for samples near float's rounding points, zeros,
// double subnormals and exponents far from the sample's own.
TEST(ExtendedSum, MatchesTheX87UnitOnSamplesAtFloatsRoundingPointsAndFarExponents)
{
    std::mt19937_64 random(23);
    auto native = [](double x, double centred, double power) {
        long double t = static_cast<long double>(centred) * 3.553e-44L;
        t = t * static_cast<long double>(power);
        return static_cast<float>(static_cast<double>(static_cast<long double>(x) + t));
    };
    for (int i = 0; i < 400000; ++i) {
        double x = 0.0;
        switch (i % 4) {
        case 0: { // a float and half its step, give or take a few double steps
            const float f = std::ldexp(static_cast<float>(random() % (1u << 24)), static_cast<int>(random() % 60) - 40);
            const double half = std::ldexp(static_cast<double>(f == 0.0f ? 1.0f : f), -25);
            x = static_cast<double>(f) + half + std::ldexp(half, -28) * (static_cast<int>(random() % 9) - 4);
            break;
        }
        case 1:
            x = fromBits(random());
            break;
        case 2:
            x = std::ldexp(static_cast<double>(random() % (1u << 20)), -1074 + static_cast<int>(random() % 8));
            break;
        default:
            x = (random() % 2 ? -1.0 : 1.0)
                * std::ldexp(1.0 + std::ldexp(static_cast<double>(random() % 64), -52),
                             static_cast<int>(random() % 300) - 150);
            break;
        }
        if (random() % 2)
            x = -x;
        if (!std::isfinite(x))
            continue;
        const auto word = static_cast<std::uint32_t>(random());
        const int exponent = i % 8 == 0 ? static_cast<int>(random() % 277) - 148 : floatExponent(x);
        const double centred = centredWord(word), power = ditherPower(exponent);
        // The extended sum itself, before the two roundings that hide most of its faults.
        const long double t = static_cast<long double>(centred) * 3.553e-44L * static_cast<long double>(power);
        const ExtendedValue product = extended::product(extended::fromDouble(centred), kDitherScaleX87);
        const ExtendedValue y = extended::sum(
            extended::fromDouble(x), {product.negative, product.significand, product.exponent + std::ilogb(power)});
        const long double ours = std::ldexp(static_cast<long double>(y.significand), y.exponent);
        ASSERT_EQ(y.negative ? -ours : ours, static_cast<long double>(x) + t)
            << std::hexfloat << x << " word " << word << " exponent " << exponent;
        ASSERT_EQ(toBits32(x87DitherSum(x, centred, power)), toBits32(native(x, centred, power)))
            << std::hexfloat << x << " word " << word << " exponent " << exponent;
    }
    EXPECT_EQ(toBits32(x87DitherSum(-0.0, centredWord(2147483647u), ditherPower(0))),
              toBits32(native(-0.0, centredWord(2147483647u), ditherPower(0))));
}
#endif

#endif

} // namespace
} // namespace ostrelline

// The vector paths' dither kernels against the scalar dither, which is
// written with the library's frexp and ldexp: the exponent comes from bit
// operations on doubles there, so every exponent field, subnormal width and
// special value is taken here, not only what a programme happens to reach.
#include "bits.h"
#include "engine/mono.h"
#include "engine/noise.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ostrelline {
namespace {

#include "golden/golden_vectors.inc"

using testing::EnginePathUnderTest;
using testing::fastPaths;
using testing::fromBits32;
using testing::toBits;
using testing::toBits32;

// Every float exponent field with mantissas at both ends and in between,
// every subnormal width, zero, infinities and NaN; then doubles that round
// to float across a power of two or into the subnormal range.
std::vector<double> exponentCases()
{
    std::vector<double> cases;
    std::mt19937 rng(1);
    for (std::uint32_t field = 0; field <= 0xFF; ++field)
        for (std::uint32_t mantissa :
             {0u, 1u, 2u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu, 0x123456u, static_cast<std::uint32_t>(rng()) & 0x7FFFFFu})
            for (std::uint32_t sign : {0u, 0x80000000u})
                cases.push_back(fromBits32(sign | field << 23 | mantissa));
    for (int width = 1; width <= 23; ++width) {
        const std::uint32_t low = 1u << (width - 1), high = (1u << width) - 1;
        for (std::uint32_t mantissa : {low, high, low | (high >> 1)})
            cases.push_back(fromBits32(mantissa));
    }
    const double doubles[] = {std::nextafter(1.0, 0.0),
                              1.0 - 0x1p-25,
                              1.0 - 0x1p-24,
                              0x1p-126 * (1.0 - 0x1p-30),
                              0x1p-150,
                              0x1p-149 * 0.75,
                              1e-300,
                              3.4028235677973366e38,
                              1e39,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::denorm_min(),
                              0.0,
                              -0.0};
    for (double y : doubles) {
        cases.push_back(y);
        cases.push_back(-y);
    }
    return cases;
}

// The dither decides the float only for doubles within about 6e-9 of a step
// from a midpoint between two floats: exactly such values.
std::vector<double> midpointCases()
{
    std::vector<double> cases;
    std::mt19937 rng(2);
    for (int i = 0; i < 20000; ++i) {
        const float f = fromBits32(static_cast<std::uint32_t>(rng()) & 0xBFFFFFFFu); // finite, below 2^65
        const double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 0.0f))) * 0.5;
        cases.push_back(mid + std::ldexp(static_cast<double>(static_cast<int>(rng() % 9) - 4), std::ilogb(mid) - 52));
    }
    return cases;
}

std::vector<std::uint32_t> randomWords(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> words(n);
    for (std::uint32_t& w : words)
        w = static_cast<std::uint32_t>(rng());
    return words;
}

// Both kernels over y with the given words, value by value against the
// scalar forms.
void expectScalarDither(const EnginePathUnderTest& path, const std::vector<double>& y,
                        const std::vector<std::uint32_t>& words)
{
    const auto n = static_cast<std::int64_t>(y.size());
    std::vector<float> out(y.size());
    std::vector<double> power(y.size()), centred(y.size());
    path.ditherToFloat(y.data(), words.data(), out.data(), n);
    path.ditherFactors(y.data(), words.data(), power.data(), centred.data(), n);
    for (std::size_t i = 0; i < y.size(); ++i) {
        const int e = floatExponent(y[i]);
        ASSERT_EQ(toBits(power[i]), toBits(ditherPower(e))) << path.name << " " << y[i];
        ASSERT_EQ(toBits(centred[i]), toBits(centredWord(words[i]))) << path.name << " " << words[i];
        ASSERT_EQ(toBits32(out[i]), toBits32(static_cast<float>(y[i] + ditherAmount(words[i], e))))
            << path.name << " " << y[i];
        ASSERT_EQ(toBits32(extendedDitherSum(y[i], centred[i], power[i])),
                  toBits32(ditherExtendedToFloat(y[i], words[i], e)))
            << path.name << " " << y[i];
    }
}

TEST(VectorDither, PowersAreThoseOfFrexpOfTheFloatRoundedValue)
{
    const std::vector<double> y = exponentCases();
    for (const EnginePathUnderTest& path : fastPaths())
        expectScalarDither(path, y, randomWords(y.size(), 3));
}

TEST(VectorDither, FloatsAtMidpointsAreTheScalarOnes)
{
    const std::vector<double> y = midpointCases();
    for (const EnginePathUnderTest& path : fastPaths())
        expectScalarDither(path, y, randomWords(y.size(), 4));
}

TEST(VectorDither, ReproducesTheGoldenDitherCases)
{
    for (const EnginePathUnderTest& path : fastPaths()) {
        for (const DitherCase& k : kDitherCases) {
            // Four copies so that every lane of the widest vector takes the case.
            const std::vector<double> y(4, testing::fromBits(k.x));
            const std::vector<std::uint32_t> words(4, k.word);
            std::vector<float> out(4);
            std::vector<double> power(4), centred(4);
            path.ditherToFloat(y.data(), words.data(), out.data(), 4);
            path.ditherFactors(y.data(), words.data(), power.data(), centred.data(), 4);
            for (int lane = 0; lane < 4; ++lane) {
                EXPECT_EQ(toBits32(out[lane]), k.plain) << path.name << " " << y[0];
                EXPECT_EQ(toBits32(extendedDitherSum(y[0], centred[lane], power[lane])), k.extended)
                    << path.name << " " << y[0];
            }
        }
    }
}

} // namespace
} // namespace ostrelline

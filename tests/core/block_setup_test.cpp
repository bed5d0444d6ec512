#include "core/block_setup.h"

#include "float_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostrelline;
using namespace ostrelline::core;
using ostrelline::testing::toBits;

namespace {

void expectSame(const EqCoefficients& a, const EqCoefficients& b)
{
    EXPECT_EQ(toBits(a.gainHigh), toBits(b.gainHigh));
    EXPECT_EQ(toBits(a.gainHMid), toBits(b.gainHMid));
    EXPECT_EQ(toBits(a.gainLMid), toBits(b.gainLMid));
    EXPECT_EQ(toBits(a.gainBass), toBits(b.gainBass));
    EXPECT_EQ(toBits(a.coeffUpper), toBits(b.coeffUpper));
    EXPECT_EQ(toBits(a.coeffMiddle), toBits(b.coeffMiddle));
    EXPECT_EQ(toBits(a.coeffLower), toBits(b.coeffLower));
}

ParameterValues valuesOf(float high, float hmid, float lmid, float bass)
{
    ParameterValues v;
    v.value[0] = high;
    v.value[1] = hmid;
    v.value[2] = lmid;
    v.value[3] = bass;
    return v;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(BlockSetup, ARateThatIsNotFiniteAndPositiveKeepsTheLastValidOne)
{
    for (double bad : {0.0, -0.0, -48000.0, kInf, -kInf, std::nan("")}) {
        BlockSetup fresh;
        expectSame(setupFor(fresh, bad, ParameterValues{}), computeCoefficients(44100.0, 0.5f, 0.5f, 0.5f, 0.5f));
        BlockSetup configured;
        setupFor(configured, 96000.0, ParameterValues{});
        expectSame(setupFor(configured, bad, ParameterValues{}), computeCoefficients(96000.0, 0.5f, 0.5f, 0.5f, 0.5f));
    }
}

TEST(BlockSetup, AValueWhoseGainIsNotFiniteKeepsTheLastUsableOne)
{
    for (float bad : {kNan, -0.6f, -1.0e30f, std::numeric_limits<float>::infinity()}) {
        BlockSetup setup;
        setupFor(setup, 48000.0, valuesOf(0.2f, 0.3f, 0.4f, 0.9f));
        const EqCoefficients& c = setupFor(setup, 48000.0, valuesOf(bad, 0.7f, bad, bad));
        expectSame(c, computeCoefficients(48000.0, 0.2f, 0.7f, 0.4f, 0.9f));
        EXPECT_TRUE(std::isfinite(c.gainHigh));
    }
    BlockSetup fresh; // before any usable value, the neutral one
    expectSame(setupFor(fresh, 44100.0, valuesOf(kNan, -2.0f, 1.0f, 0.0f)),
               computeCoefficients(44100.0, 0.5f, 0.5f, 1.0f, 0.0f));
    BlockSetup edge; // -0.5 makes a gain of exactly zero: usable
    EXPECT_EQ(setupFor(edge, 44100.0, valuesOf(-0.5f, 0.5f, 0.5f, 0.5f)).gainHigh, 0.0);
}

} // namespace

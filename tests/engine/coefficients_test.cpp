#include "bits.h"
#include "engine/coefficients.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ostrelline {
namespace {

#include "golden/golden_vectors.inc"

using testing::fromBits;
using testing::toBits;
using testing::ulpDistance;

void expectMatchesGolden(const GoldenCoefficients& g)
{
    SCOPED_TRACE(g.rate);
    const EqCoefficients c = computeCoefficients(g.rate, g.high, g.hmid, g.lmid, g.bass);
    const double overall = overallScaleFor(g.rate);
    // Products and square roots are correctly rounded everywhere: exact.
    EXPECT_EQ(toBits(overall), g.overallScale);
    EXPECT_EQ(toBits(splitBaseFor(overall)), g.splitBase);
    EXPECT_EQ(toBits(c.gainHigh), g.gainHigh);
    EXPECT_EQ(toBits(c.gainHMid), g.gainHMid);
    EXPECT_EQ(toBits(c.gainLMid), g.gainLMid);
    EXPECT_EQ(toBits(c.gainBass), g.gainBass);
    // pow may differ in its last bit between C libraries.
    EXPECT_LE(ulpDistance(c.coeffUpper, fromBits(g.coeffUpper)), 1u);
    EXPECT_LE(ulpDistance(c.coeffMiddle, fromBits(g.coeffMiddle)), 1u);
    EXPECT_LE(ulpDistance(c.coeffLower, fromBits(g.coeffLower)), 1u);
}

TEST(Coefficients, MatchTheReferenceTranscription)
{
    for (const GoldenCoefficients& g : kGoldenCoefficients)
        expectMatchesGolden(g);
}

TEST(Coefficients, ReferenceRateGivesUnitScaleAndSplitBaseOneAndAHalf)
{
    EXPECT_EQ(overallScaleFor(44100.0), 1.0);
    EXPECT_EQ(splitBaseFor(1.0), 1.5);
    EXPECT_EQ(toBits(kInverseReferenceRate), 0x3EF7C6F8C751F177ULL);
}

TEST(Coefficients, NeutralControlsGiveUnitGains)
{
    const EqCoefficients c = computeCoefficients(48000.0, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(c.gainHigh, 1.0);
    EXPECT_EQ(c.gainHMid, 1.0);
    EXPECT_EQ(c.gainLMid, 1.0);
    EXPECT_EQ(c.gainBass, 1.0);
}

TEST(Coefficients, SplitsMoveDownInKAsTheRateRises)
{
    double previousUpper = 1.0;
    for (double rate : {8000.0, 22050.0, 44100.0, 96000.0, 192000.0}) {
        const EqCoefficients c = computeCoefficients(rate, 0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_LT(c.coeffUpper, previousUpper);
        EXPECT_LT(c.coeffMiddle, c.coeffUpper);
        EXPECT_LT(c.coeffLower, c.coeffMiddle);
        previousUpper = c.coeffUpper;
    }
}

#if defined(__i386__) && defined(__GNUC__)
unsigned short x87ControlWord()
{
    unsigned short word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void setX87Precision(unsigned short precisionBits)
{
    unsigned short word = static_cast<unsigned short>((x87ControlWord() & ~0x0300) | precisionBits);
    __asm__ __volatile__("fldcw %0" : : "m"(word));
}

// Hosts built with other compilers run at 53-bit precision, a mingw-built one
// at 64-bit; both deliverables must compute the same set-up in either.
TEST(Coefficients, IndependentOfTheHostsX87Precision)
{
    const unsigned short original = x87ControlWord();
    for (const GoldenCoefficients& g : kGoldenCoefficients) {
        setX87Precision(0x0200); // 53-bit
        const EqCoefficients at53 = computeCoefficients(g.rate, g.high, g.hmid, g.lmid, g.bass);
        EXPECT_EQ(x87ControlWord() & 0x0300, 0x0200) << "the host's control word is put back";
        expectMatchesGolden(g);
        setX87Precision(0x0300); // 64-bit
        const EqCoefficients at64 = computeCoefficients(g.rate, g.high, g.hmid, g.lmid, g.bass);
        expectMatchesGolden(g);
        EXPECT_EQ(toBits(at53.coeffUpper), toBits(at64.coeffUpper));
        EXPECT_EQ(toBits(at53.coeffMiddle), toBits(at64.coeffMiddle));
        EXPECT_EQ(toBits(at53.coeffLower), toBits(at64.coeffLower));
    }
    __asm__ __volatile__("fldcw %0" : : "m"(original));
}
#endif

} // namespace
} // namespace ostrelline

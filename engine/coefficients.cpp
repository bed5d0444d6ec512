#include "coefficients.h"

#include <cmath>

namespace ostrelline {

namespace {

#if defined(__i386__) && defined(__GNUC__)
// On 32-bit x86 the C library's pow runs on the x87 unit even when our own
// arithmetic is SSE2, so its last bits follow the precision-control field that
// the host process happens to have set (53-bit in most hosts, 64-bit in a
// mingw-built one). Run the set-up at 64-bit precision whatever the host chose
// and put the host's control word back afterwards.
class X87ExtendedPrecision {
public:
    X87ExtendedPrecision()
    {
        __asm__ __volatile__("fnstcw %0" : "=m"(saved_));
        unsigned short extended = static_cast<unsigned short>(saved_ | 0x0300); // PC = 11b
        __asm__ __volatile__("fldcw %0" : : "m"(extended));
    }
    ~X87ExtendedPrecision() { __asm__ __volatile__("fldcw %0" : : "m"(saved_)); }
    X87ExtendedPrecision(const X87ExtendedPrecision&) = delete;
    X87ExtendedPrecision& operator=(const X87ExtendedPrecision&) = delete;

private:
    unsigned short saved_ = 0;
};
#else
struct X87ExtendedPrecision {
    X87ExtendedPrecision() {} // a user-provided constructor keeps the guard variable "used"
};
#endif

} // namespace

double overallScaleFor(double sampleRate)
{
    return sampleRate * kInverseReferenceRate;
}

double splitBaseFor(double overallScale)
{
    return std::sqrt(overallScale) + overallScale * 0.5;
}

EqCoefficients computeCoefficients(double sampleRate, float high, float hmid, float lmid, float bass)
{
    X87ExtendedPrecision precision;
    EqCoefficients c;
    const double overallScale = overallScaleFor(sampleRate);
    c.gainHigh = std::sqrt(static_cast<double>(high) + 0.5);
    c.gainHMid = std::sqrt(static_cast<double>(hmid) + 0.5);
    c.gainLMid = std::sqrt(static_cast<double>(lmid) + 0.5);
    c.gainBass = std::sqrt(static_cast<double>(bass) + 0.5);
    const double splitBase = splitBaseFor(overallScale);
    c.coeffUpper = std::pow(0.564, splitBase + 0.85);
    c.coeffMiddle = std::pow(0.564, splitBase + 4.1);
    c.coeffLower = std::pow(0.564, splitBase + 7.1);
    return c;
}

} // namespace ostrelline

#include "coefficients.h"

#include "float_environment.h"

#include <cmath>

namespace ostrelline {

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
    // pow runs on the x87 unit in some C libraries: its last bits would follow
    // the host thread's precision and rounding without this.
    FloatEnvironmentScope environment;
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

// The dither of the float loops with the power of two built from its bit
// pattern instead of a library call per sample; the same values as
// ditherAmount and ditherExtendedToFloat for every word and exponent.
#pragma once

#include "exact_bits.h"
#include "mono.h"
#include "noise.h"

#include <cstdint>

namespace ostrelline {

inline double exactDitherAmount(std::uint32_t word, int exponent)
{
    const double noise = (static_cast<double>(word) - kDitherCentre) * kDitherScale;
    return powerOfTwo(exponent + kDitherExponentOffset) * noise;
}

// The extended-precision part of ditherExtendedToFloat, from its two factors
// that double holds exactly: the word less the centre and 2^(exponent + 62).
inline float extendedDitherSum(double x, double centred, double power)
{
    long double t = static_cast<long double>(centred) * kDitherScaleExtended;
    t = t * static_cast<long double>(power);
    const long double y = static_cast<long double>(x) + t;
    return static_cast<float>(static_cast<double>(y));
}

inline float exactDitherExtendedToFloat(double x, std::uint32_t word, int exponent)
{
    return extendedDitherSum(x, static_cast<double>(word) - kDitherCentre, powerOfTwo(exponent + kDitherExponentOffset));
}

} // namespace ostrelline

// Bit-pattern helpers shared by the engine tests.
#pragma once

#include "engine/coefficients.h"
#include "float_bits.h"

#include <cstdint>

namespace ostrelline::testing {

// Distance in units in the last place between two finite doubles of one sign.
inline std::uint64_t ulpDistance(double a, double b)
{
    const std::uint64_t x = toBits(a), y = toBits(b);
    return x > y ? x - y : y - x;
}

// gains High, HMid, LMid, Bass, then the upper, middle and lower coefficient
inline EqCoefficients coefficientsFromBits(const std::uint64_t (&bits)[7])
{
    EqCoefficients c;
    c.gainHigh = fromBits(bits[0]);
    c.gainHMid = fromBits(bits[1]);
    c.gainLMid = fromBits(bits[2]);
    c.gainBass = fromBits(bits[3]);
    c.coeffUpper = fromBits(bits[4]);
    c.coeffMiddle = fromBits(bits[5]);
    c.coeffLower = fromBits(bits[6]);
    return c;
}

} // namespace ostrelline::testing

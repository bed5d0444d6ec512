// The dither's binary exponent and power of two as integer operations on bit
// patterns. frexp and ldexp are library calls, two per channel and frame in
// the float loops; these give the same values for every input without one.
#pragma once

#include <cstdint>
#include <cstring>

namespace ostrelline {

// 2^n for n in -1022..1023, built from its exponent field. The dither needs
// -86..190.
inline double powerOfTwo(int n)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(n + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// What floatExponent (frexp of y rounded to float) reports: the biased
// exponent less 126 for normal floats; for subnormal ones the width of the
// mantissa less 149, since the value is mantissa * 2^-149; 0 for zero,
// infinities and NaN.
inline int roundedFloatExponent(double y)
{
    const float rounded = static_cast<float>(y);
    std::uint32_t bits;
    std::memcpy(&bits, &rounded, sizeof bits);
    const std::uint32_t biased = (bits >> 23) & 0xFFu;
    const std::uint32_t mantissa = bits & 0x7FFFFFu;
    if (biased == 0xFFu)
        return 0;
    if (biased != 0)
        return static_cast<int>(biased) - 126;
    if (mantissa == 0)
        return 0;
    return (32 - __builtin_clz(mantissa)) - 149;
}

} // namespace ostrelline

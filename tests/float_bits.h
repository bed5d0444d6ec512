// Bit patterns of floating-point values, for the tests that compare results
// bit for bit (a NaN's payload and the sign of zero included).
#pragma once

#include <cstdint>
#include <cstring>

namespace ostrelline::testing {

inline double fromBits(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline std::uint64_t toBits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float fromBits32(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline std::uint32_t toBits32(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace ostrelline::testing

// Bit patterns of floating-point values, for the tests that compare results
// bit for bit (a NaN's payload and the sign of zero included).
#pragma once

#include <cstdint>
#include <cstring>

namespace ostrelline::testing {

// The same bytes seen as another type of the same size.
template <typename To, typename From>
To sameBytesAs(From from)
{
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

inline double fromBits(std::uint64_t bits)
{
    return sameBytesAs<double>(bits);
}

inline std::uint64_t toBits(double value)
{
    return sameBytesAs<std::uint64_t>(value);
}

inline float fromBits32(std::uint32_t bits)
{
    return sameBytesAs<float>(bits);
}

inline std::uint32_t toBits32(float value)
{
    return sameBytesAs<std::uint32_t>(value);
}

} // namespace ostrelline::testing

// Random parameter values for the state round trips of both front ends.
#pragma once

#include "float_bits.h"

#include <cstdint>
#include <random>

namespace ostrelline::testing {

// Any float from 0.0 to 1.0 inclusive, uniform over bit patterns so that tiny
// and subnormal values come up as often as ordinary ones, and now and then
// -0.0, which lies in the range too.
inline float randomValidValue(std::mt19937& random)
{
    if (random() % 16 == 0)
        return -0.0f;
    return fromBits32(static_cast<std::uint32_t>(random() % (toBits32(1.0f) + 1)));
}

} // namespace ostrelline::testing

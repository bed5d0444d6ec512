// A host's double as the float one of our parameters holds.
//
// Most values a host's automation sends fall between two floats, and which
// of the two a conversion gives depends on the rounding mode in force: on a
// thread a host set to round down, the same lane would set other values and
// give other samples. So every such conversion is made in our own
// floating-point environment, the one every block is computed in.
#pragma once

#include <cstdint>

namespace ostrelline::core {

// The float nearest the value. Any thread, any environment.
float nearestFloat(double value);

// The float nearest the value, clamped into the published range of the
// parameter at index (which must be one); a NaN stays NaN, for the set-up to
// look past.
float hostValue(double value, std::int64_t index);

} // namespace ostrelline::core

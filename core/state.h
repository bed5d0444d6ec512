// The saved state: the four values as little-endian 32-bit floats, 16 bytes,
// no header. Every format saves and restores exactly these bytes (the VST 2
// chunk, the VST 3 and CLAP streams), so a project carries its settings from
// one format to another and from one target to another.
#pragma once

#include "parameters.h"

#include <cstddef>

namespace ostrelline::core {

inline constexpr std::size_t kStateSize = 4 * kParameterCount;

// Values go out as they are, also outside 0..1.
void encodeState(const ParameterValues& values, unsigned char (&bytes)[kStateSize]);

// A block shorter than kStateSize is not ours: false, and nothing changes,
// rather than some values restored and others not. Bytes past the first 16
// are ignored. Each value is clamped into its range, and one that is not a
// number keeps the value it had, since it would turn the output into NaN.
bool decodeState(const void* bytes, std::size_t size, ParameterValues& values);

} // namespace ostrelline::core

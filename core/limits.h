// The largest requests a host may make of an instance. Anything beyond is
// refused with the format's error when the host sets it, and the instance
// keeps what it had: a plug-in asked for buffers of tens of gigabytes must
// say no, not take the host's process down with it.
#pragma once

#include <cstdint>

namespace ostrelline::core {

// Frames in one block or slice: about 22 s at 48 kHz, and 8 MiB per double
// channel of any buffer sized for it.
inline constexpr std::uint32_t kMaxBlockFrames = 1u << 20;

// Frames a host may announce as its largest block: accepted when 1 to
// kMaxBlockFrames.
inline bool isUsableMaxBlockFrames(std::int64_t frames)
{
    return frames >= 1 && frames <= kMaxBlockFrames;
}

// Channels of one bus, for a format that lets the host choose the count (the
// Audio Unit takes any equal number in and out): 64 holds a seventh-order
// ambisonic stream. A bus buffered for kMaxBlockFrames frames of 32-bit
// floats at this count is 256 MiB, the largest allocation an instance makes.
inline constexpr std::uint32_t kMaxBusChannels = 64;

// The scales a host may give an editor, its physical pixels per logical one:
// 0.25 to 8. Outside, the window would be under a hundred or above fifteen
// thousand pixels wide, or no size at all.
inline constexpr double kSmallestEditorScale = 0.25;
inline constexpr double kLargestEditorScale = 8.0;

inline bool isUsableEditorScale(double scale)
{
    return scale >= kSmallestEditorScale && scale <= kLargestEditorScale; // false for NaN
}

} // namespace ostrelline::core

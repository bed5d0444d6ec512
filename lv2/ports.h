// The plug-in's ports in index order, one table for the plug-in that reads
// them and for the description a host reads without running it: the four
// controls at their parameter index, then the stereo pairs in and out.
#pragma once

#include "core/parameters.h"

#include <cstdint>

namespace ostrelline::lv2 {

enum AudioPort : std::uint32_t {
    kInputLeft = core::kParameterCount,
    kInputRight,
    kOutputLeft,
    kOutputRight,
};

inline constexpr std::uint32_t kFirstAudioPort = kInputLeft;
inline constexpr std::uint32_t kPortCount = kOutputRight + 1;
inline constexpr std::uint32_t kAudioPortCount = kPortCount - kFirstAudioPort;

struct AudioPortInfo {
    const char* symbol;
    const char* name;
    bool input;
    bool left; // its place in the stereo pair of its group
};

inline constexpr AudioPortInfo kAudioPorts[kAudioPortCount] = {
    {"in_left", "Left In", true, true},
    {"in_right", "Right In", true, false},
    {"out_left", "Left Out", false, true},
    {"out_right", "Right Out", false, false},
};

// The two port groups, each a stereo pair, under the plug-in's URI.
struct GroupInfo {
    const char* symbol;
    const char* name;
};

inline constexpr GroupInfo kInputGroup = {"in", "Input"};
inline constexpr GroupInfo kOutputGroup = {"out", "Output"};

} // namespace ostrelline::lv2

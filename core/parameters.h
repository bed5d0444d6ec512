// The effect's four controls, as every plug-in format publishes them. One
// table: a format adapter never restates a name, a range or a default.
//
// A band's gain through the whole cascade is (value + 0.5)^4: 0.5 is 0 dB,
// 1.0 about +14.1 dB and 0.0 about -24.1 dB. The index is the same everywhere:
// VST 2 parameter index, VST 3 and CLAP parameter id, Audio Unit parameter id,
// the order of the saved state and of the LV2 control ports.
#pragma once

#include <cstdint>

namespace ostrelline::core {

inline constexpr int kParameterCount = 4;

struct ParameterInfo {
    const char* name;   // what a host's panel shows, at most 8 characters
    const char* symbol; // a lower-case identifier, for formats that want one
    float minimum;
    float maximum;
    float defaultValue;
};

inline constexpr float kNeutralValue = 0.5f; // band gain 1

inline constexpr ParameterInfo kParameters[kParameterCount] = {
    {"High", "high", 0.0f, 1.0f, kNeutralValue}, // above the upper split
    {"HMid", "hmid", 0.0f, 1.0f, kNeutralValue}, // between the upper and the middle split
    {"LMid", "lmid", 0.0f, 1.0f, kNeutralValue}, // between the middle and the lower split
    {"Bass", "bass", 0.0f, 1.0f, kNeutralValue}, // below the lower split
};

// The values of one instance, in index order.
struct ParameterValues {
    float value[kParameterCount] = {kNeutralValue, kNeutralValue, kNeutralValue, kNeutralValue};
};

inline bool isParameterIndex(std::int64_t index)
{
    return index >= 0 && index < kParameterCount;
}

// Into the published range; a NaN stays NaN, for the caller to refuse.
inline float clampToRange(float value, const ParameterInfo& info)
{
    if (value < info.minimum)
        return info.minimum;
    if (value > info.maximum)
        return info.maximum;
    return value;
}

} // namespace ostrelline::core

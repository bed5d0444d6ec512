// What the host knows of Ostrelline's own state without loading it: its
// chunk is the four values High, HMid, LMid, Bass as little-endian floats,
// and a band's gain through the whole cascade is (value + 0.5)^4.
#pragma once

#include "tools/fxp.h"

#include <optional>
#include <string>

namespace ostrelline::tool {

inline constexpr std::int32_t kOstrellineId = 0x74727678; // 'trvx'
inline constexpr int kOstrellineParameters = 4;
inline constexpr const char* kOstrellineParameterNames[kOstrellineParameters] = {"High", "HMid", "LMid", "Bass"};

struct OstrellineValues {
    float values[kOstrellineParameters];
};

// The values of a chunk preset for Ostrelline; nothing for any other preset.
std::optional<OstrellineValues> decodeOstrellineChunk(const FxProgram& program);

// "+14.1 dB": 80 log10(value + 0.5), "-inf dB" never (value 0 gives -24.1).
std::string ostrellineGainText(float value);

} // namespace ostrelline::tool

// What the host knows of Ostrelline's own presets without loading the
// plug-in: its VST 2 id, and a chunk that is the core's saved state.
#pragma once

#include "core/parameters.h"
#include "tools/fxp.h"

#include <optional>
#include <string>

namespace ostrelline::tool {

inline constexpr std::int32_t kOstrellineId = 0x74727678; // 'trvx', the VST 2 adapter's id

// The values a chunk preset for Ostrelline sets, as the plug-in would take
// them; nothing for any other preset.
std::optional<core::ParameterValues> decodeOstrellineChunk(const FxProgram& program);

// "+14.1 dB": the band's gain through the whole cascade, 80 log10(value + 0.5).
std::string ostrellineGainText(float value);

} // namespace ostrelline::tool

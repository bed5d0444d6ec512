#include "tools/ostrelline_chunk.h"

#include "core/state.h"

#include <cmath>
#include <cstdio>

namespace ostrelline::tool {

std::optional<core::ParameterValues> decodeOstrellineChunk(const FxProgram& program)
{
    core::ParameterValues values;
    if (program.kind != FxProgram::Kind::Chunk || program.uniqueId != kOstrellineId
        || !core::decodeState(program.chunk.data(), program.chunk.size(), values))
        return std::nullopt;
    return values;
}

std::string ostrellineGainText(float value)
{
    char text[32];
    const double gain = 80.0 * std::log10(static_cast<double>(value) + 0.5);
    std::snprintf(text, sizeof text, "%+.1f dB", std::fabs(gain) < 0.05 ? 0.0 : gain);
    return text;
}

} // namespace ostrelline::tool

#include "tools/ostrelline_chunk.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ostrelline::tool {

std::optional<OstrellineValues> decodeOstrellineChunk(const FxProgram& program)
{
    if (program.kind != FxProgram::Kind::Chunk || program.uniqueId != kOstrellineId
        || program.chunk.size() < 4 * kOstrellineParameters)
        return std::nullopt;
    OstrellineValues decoded {};
    for (int i = 0; i < kOstrellineParameters; ++i) {
        const unsigned char* p = &program.chunk[4 * static_cast<std::size_t>(i)];
        const std::uint32_t bits = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
                                   | (std::uint32_t(p[3]) << 24);
        std::memcpy(&decoded.values[i], &bits, sizeof bits);
    }
    return decoded;
}

std::string ostrellineGainText(float value)
{
    char text[32];
    const double gain = 80.0 * std::log10(static_cast<double>(value) + 0.5);
    std::snprintf(text, sizeof text, "%+.1f dB", std::fabs(gain) < 0.05 ? 0.0 : gain);
    return text;
}

} // namespace ostrelline::tool

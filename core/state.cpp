#include "state.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostrelline::core {

void encodeState(const ParameterValues& values, unsigned char (&bytes)[kStateSize])
{
    for (int i = 0; i < kParameterCount; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values.value[i], sizeof bits);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
}

bool decodeState(const void* bytes, std::size_t size, ParameterValues& values)
{
    if (bytes == nullptr || size < kStateSize)
        return false;
    const auto* at = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < kParameterCount; ++i) {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= static_cast<std::uint32_t>(at[4 * i + b]) << (8 * b);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isnan(value))
            values.value[i] = clampToRange(value, kParameters[i]);
    }
    return true;
}

} // namespace ostrelline::core

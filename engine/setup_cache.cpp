#include "setup_cache.h"

#include <cstring>

namespace ostrelline {

const EqCoefficients& cachedCoefficients(CoefficientCache& cache, double sampleRate, float high, float hmid, float lmid,
                                         float bass)
{
    std::uint64_t rateBits;
    std::memcpy(&rateBits, &sampleRate, sizeof rateBits);
    const float controls[4] = {high, hmid, lmid, bass};
    std::uint32_t controlBits[4];
    std::memcpy(controlBits, controls, sizeof controlBits);
    if (cache.filled && cache.rateBits == rateBits
        && std::memcmp(cache.controlBits, controlBits, sizeof controlBits) == 0)
        return cache.coefficients;
    cache.coefficients = computeCoefficients(sampleRate, high, hmid, lmid, bass);
    cache.rateBits = rateBits;
    std::memcpy(cache.controlBits, controlBits, sizeof controlBits);
    cache.filled = true;
    return cache.coefficients;
}

} // namespace ostrelline

#include "block_setup.h"

#include <cmath>

namespace ostrelline::core {

namespace {

bool usableRate(double rate)
{
    return std::isfinite(rate) && rate > 0.0;
}

// The gain is sqrt(value + 0.5): NaN below -0.5, infinite for an infinite
// value, and either one makes every later sample NaN.
bool usableValue(float value)
{
    return std::isfinite(value) && value >= -0.5f;
}

} // namespace

const EqCoefficients& setupFor(BlockSetup& setup, double hostRate, const ParameterValues& hostValues)
{
    if (usableRate(hostRate))
        setup.sampleRate = hostRate;
    for (int i = 0; i < kParameterCount; ++i)
        if (usableValue(hostValues.value[i]))
            setup.usable.value[i] = hostValues.value[i];
    const float* v = setup.usable.value;
    return cachedCoefficients(setup.cache, setup.sampleRate, v[0], v[1], v[2], v[3]);
}

} // namespace ostrelline::core

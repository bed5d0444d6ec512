#include "mono.h"

#include "noise.h"

#include <cmath>
#include <cstddef>

namespace ostrelline {

void resetChannel(ChannelState& state)
{
    state = ChannelState{};
    state.noise = seedNoise();
}

float ditherExtendedToFloat(double x, std::uint32_t word, int exponent)
{
    const double centred = static_cast<double>(word) - kDitherCentre; // exact
    long double t = static_cast<long double>(centred) * kDitherScaleExtended;
    t = t * static_cast<long double>(std::pow(2.0, exponent + kDitherExponentOffset));
    const long double y = static_cast<long double>(x) + t;
    return static_cast<float>(static_cast<double>(y));
}

void processChannelPlain(ChannelState& state, const EqCoefficients& coefficients, const float* source,
                         float* destination, std::uint32_t frames, std::uint32_t stride)
{
    if (frames == 0)
        return;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * stride;
        double x = guardDenormal(static_cast<double>(source[at]), state.noise);
        x = runCascade(state, coefficients, x);
        const int exponent = floatExponent(x);
        stepNoise(state.noise);
        destination[at] = ditherExtendedToFloat(x, state.noise, exponent);
    }
    recoverFilterMemories(state);
}

} // namespace ostrelline

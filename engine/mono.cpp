#include "mono.h"

#include "noise.h"

#include <cstddef>

namespace ostrelline {

void resetChannel(ChannelState& state)
{
    state = ChannelState{};
    state.noise = seedNoise();
}

float ditherExtendedToFloat(double x, std::uint32_t word, int exponent)
{
    return extendedDitherSum(x, centredWord(word), ditherPower(exponent));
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

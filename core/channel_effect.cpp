#include "channel_effect.h"

#include "engine/float_environment.h"
#include "engine/mono.h"

namespace ostrelline::core {

void resetChannelEffect(ChannelEffect& effect)
{
    resetChannel(effect.channel);
}

void processChannelBlock(ChannelEffect& effect, double sampleRate, const ParameterValues& values, const float* source,
                         float* destination, std::uint32_t frames, std::uint32_t stride)
{
    FloatEnvironmentScope environment;
    const EqCoefficients& coefficients = setupFor(effect.setup, sampleRate, values);
    processChannel(effect.channel, coefficients, source, destination, frames, stride);
}

} // namespace ostrelline::core

#include "stereo_effect.h"

#include "host_value.h"

#include "engine/float_environment.h"

#include <cmath>

namespace ostrelline::core {

void seedStereoEffect(StereoEffect& effect)
{
    seedStereo(effect.engine);
}

void clearStereoFilters(StereoEffect& effect)
{
    const std::uint32_t left = effect.engine.left.noise;
    const std::uint32_t right = effect.engine.right.noise;
    effect.engine = StereoState{};
    effect.engine.left.noise = left;
    effect.engine.right.noise = right;
}

namespace {

template <class Sample>
void runSlice(StereoEffect& effect, double sampleRate, const ParameterValues& values, const Sample* const* inputs,
              Sample* const* outputs, std::int32_t from, std::int32_t to)
{
    const EqCoefficients& coefficients = setupFor(effect.setup, sampleRate, values);
    if (to <= from)
        return; // the set-up is still taken, as for any block
    processStereo(effect.engine, coefficients, inputs[0] + from, inputs[1] + from, outputs[0] + from, outputs[1] + from,
                  to - from);
}

// A change for no parameter of ours, or to a value that is not a number,
// leaves the value in force: a NaN from a host would otherwise be what the
// instance saves into the host's project.
void apply(const ParameterChange& change, ParameterValues& values)
{
    if (isParameterIndex(change.index) && !std::isnan(change.value))
        values.value[change.index] = hostValue(change.value, change.index);
}

template <class Sample>
void processSliced(StereoEffect& effect, double sampleRate, ParameterValues& values, const ParameterChange* changes,
                   std::size_t changeCount, const Sample* const* inputs, Sample* const* outputs, std::int32_t frames)
{
    FloatEnvironmentScope environment;
    std::int32_t done = 0;
    std::size_t next = 0;
    while (true) {
        // Everything due at or before this slice's start applies to it.
        while (next < changeCount && static_cast<std::int64_t>(changes[next].offset) <= done)
            apply(changes[next++], values);
        std::int32_t end = frames;
        if (next < changeCount && static_cast<std::int64_t>(changes[next].offset) < frames)
            end = static_cast<std::int32_t>(changes[next].offset);
        if (done == 0 || end > done)
            runSlice(effect, sampleRate, values, inputs, outputs, done, end);
        if (end >= frames)
            break;
        done = end;
    }
    // Changes at or past the end hold from the next block on.
    for (; next < changeCount; ++next)
        apply(changes[next], values);
}

} // namespace

void processStereoBlock(StereoEffect& effect, double sampleRate, const ParameterValues& values,
                        const float* const* inputs, float* const* outputs, std::int32_t frames)
{
    FloatEnvironmentScope environment;
    runSlice(effect, sampleRate, values, inputs, outputs, 0, frames < 0 ? 0 : frames);
}

void processStereoBlock(StereoEffect& effect, double sampleRate, const ParameterValues& values,
                        const double* const* inputs, double* const* outputs, std::int32_t frames)
{
    FloatEnvironmentScope environment;
    runSlice(effect, sampleRate, values, inputs, outputs, 0, frames < 0 ? 0 : frames);
}

void processStereoSliced(StereoEffect& effect, double sampleRate, ParameterValues& values,
                         const ParameterChange* changes, std::size_t changeCount, const float* const* inputs,
                         float* const* outputs, std::int32_t frames)
{
    processSliced(effect, sampleRate, values, changes, changeCount, inputs, outputs, frames < 0 ? 0 : frames);
}

void processStereoSliced(StereoEffect& effect, double sampleRate, ParameterValues& values,
                         const ParameterChange* changes, std::size_t changeCount, const double* const* inputs,
                         double* const* outputs, std::int32_t frames)
{
    processSliced(effect, sampleRate, values, changes, changeCount, inputs, outputs, frames < 0 ? 0 : frames);
}

} // namespace ostrelline::core

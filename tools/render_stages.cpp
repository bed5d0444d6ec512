#include "tools/render_stages.h"

#include "tools/audio_file.h"

#include <algorithm>
#include <cmath>

namespace ostrelline::tool {

namespace {

void measure(ChannelLevels& levels, double x)
{
    levels.peak = std::max(levels.peak, std::fabs(x));
    levels.sumOfSquares += x * x;
}

template <typename Sample>
void enter(InputStage& stage, Sample* interleaved, sf_count_t frames)
{
    const std::size_t channels = stage.levels.size();
    for (sf_count_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < channels; ++c) {
            Sample& x = interleaved[static_cast<std::size_t>(i) * channels + c];
            ChannelLevels& levels = stage.levels[c];
            if (!std::isfinite(x)) {
                ++levels.nonFinite;
                if (stage.sanitize)
                    x = Sample(0);
                continue;
            }
            measure(levels, static_cast<double>(x));
        }
    }
}

// One step of a 32-bit xorshift: plenty for dither, and the same sequence on
// every run, so a render is repeatable.
double uniform(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state >> 8) * (1.0 / 16777216.0) - 0.5;
}

template <typename Sample>
void leave(OutputStage& stage, Sample* interleaved, int* integers, sf_count_t frames)
{
    const std::size_t channels = stage.levels.size();
    const std::size_t count = static_cast<std::size_t>(frames) * channels;
    const double scale = stage.bits > 0 ? std::ldexp(1.0, stage.bits - 1) : 1.0;
    const double largest = scale - 1.0, smallest = -scale;
    const double word = stage.bits > 0 ? std::ldexp(1.0, 32 - stage.bits) : 1.0;
    for (std::size_t k = 0; k < count; ++k) {
        ChannelLevels& levels = stage.levels[k % channels];
        double y = static_cast<double>(interleaved[k]);
        if (!std::isfinite(y)) {
            ++levels.nonFinite;
            if (stage.keepsNonFinite)
                continue;
            y = 0.0;
            interleaved[k] = Sample(0);
        }
        levels.peakBeforeClipping = std::max(levels.peakBeforeClipping, std::fabs(y));
        if (stage.bits == 0) {
            measure(levels, static_cast<double>(interleaved[k]));
            continue;
        }
        double v = y * scale;
        // A value the format holds exactly has nothing to lose in rounding,
        // and integer audio through a transparent plug-in stays as it was.
        if (stage.dither && v != std::nearbyint(v))
            v += uniform(stage.noise) + uniform(stage.noise);
        double q = std::nearbyint(v);
        if (q > largest || q < smallest) {
            ++levels.clipped;
            q = std::clamp(q, smallest, largest);
        }
        integers[k] = static_cast<int>(q * word);
        measure(levels, q / scale);
    }
}

} // namespace

InputStage makeInputStage(int channels, bool sanitize)
{
    InputStage stage;
    stage.sanitize = sanitize;
    stage.levels.assign(static_cast<std::size_t>(channels), {});
    return stage;
}

OutputStage makeOutputStage(int channels, int format, bool dither)
{
    OutputStage stage;
    stage.bits = integerBits(format);
    stage.keepsNonFinite = floatEncoding(format);
    stage.dither = dither;
    stage.levels.assign(static_cast<std::size_t>(channels), {});
    return stage;
}

void enterSamples(InputStage& stage, float* interleaved, sf_count_t frames)
{
    enter(stage, interleaved, frames);
}

void enterSamples(InputStage& stage, double* interleaved, sf_count_t frames)
{
    enter(stage, interleaved, frames);
}

void leaveSamples(OutputStage& stage, float* interleaved, int* integers, sf_count_t frames)
{
    leave(stage, interleaved, integers, frames);
}

void leaveSamples(OutputStage& stage, double* interleaved, int* integers, sf_count_t frames)
{
    leave(stage, interleaved, integers, frames);
}

sf_count_t totalNonFinite(const std::vector<ChannelLevels>& levels)
{
    sf_count_t total = 0;
    for (const ChannelLevels& l : levels)
        total += l.nonFinite;
    return total;
}

sf_count_t totalClipped(const std::vector<ChannelLevels>& levels)
{
    sf_count_t total = 0;
    for (const ChannelLevels& l : levels)
        total += l.clipped;
    return total;
}

double largestPeakBeforeClipping(const std::vector<ChannelLevels>& levels)
{
    double peak = 0.0;
    for (const ChannelLevels& l : levels)
        peak = std::max(peak, l.peakBeforeClipping);
    return peak;
}

} // namespace ostrelline::tool

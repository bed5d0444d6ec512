#include "tools/response.h"

#include <algorithm>
#include <cmath>

namespace ostrelline::tool {

namespace {

constexpr int kMeasureBlock = 4096;
// The rotating phasor of the transform is recomputed exactly this often, so
// its rounding error never builds up over a long response.
constexpr int kPhasorRefresh = 1024;
constexpr double kPi = 3.14159265358979323846;

template <typename Sample>
std::vector<double> runImpulse(PluginInstance& plugin, long length)
{
    const int inputs = plugin.inputCount();
    const int outputs = plugin.outputCount();
    std::vector<Sample> input(kMeasureBlock, Sample(0));
    std::vector<std::vector<Sample>> output(outputs, std::vector<Sample>(kMeasureBlock));
    std::vector<Sample*> ins(inputs, input.data());
    std::vector<Sample*> outs;
    for (auto& buffer : output)
        outs.push_back(buffer.data());

    std::vector<double> response;
    response.reserve(length);
    input[0] = Sample(1);
    for (long done = 0; done < length; done += kMeasureBlock) {
        const auto frames = static_cast<vst::VstInt32>(std::min<long>(kMeasureBlock, length - done));
        plugin.process(ins.data(), outs.data(), frames);
        // The inputs are shared by every port and must stay as given.
        std::fill(input.begin(), input.end(), Sample(0));
        response.insert(response.end(), output[0].begin(), output[0].begin() + frames);
    }
    return response;
}

} // namespace

std::vector<double> responseFrequencies(double sampleRate, int points)
{
    const double low = std::log(kLowestFrequency);
    const double high = std::log(sampleRate / 2.0);
    std::vector<double> frequencies;
    for (int i = 0; i < points; ++i)
        frequencies.push_back(i == points - 1 ? sampleRate / 2.0 : std::exp(low + (high - low) * i / (points - 1)));
    return frequencies;
}

std::vector<double> impulseResponse(PluginInstance& plugin, double sampleRate, bool* usedDouble)
{
    const bool useDouble = plugin.canProcessDouble();
    if (usedDouble != nullptr)
        *usedDouble = useDouble;
    plugin.setSampleRate(sampleRate);
    plugin.setBlockSize(kMeasureBlock);
    plugin.resume(useDouble);
    const long length = std::lround(kImpulseSeconds * sampleRate);
    std::vector<double> response = useDouble ? runImpulse<double>(plugin, length) : runImpulse<float>(plugin, length);
    plugin.suspend();
    return response;
}

std::vector<double> magnitudeDb(const std::vector<double>& impulse, double sampleRate,
                                const std::vector<double>& frequencies)
{
    std::vector<double> magnitudes;
    for (double f : frequencies) {
        const double omega = 2.0 * kPi * f / sampleRate;
        const double stepRe = std::cos(omega), stepIm = -std::sin(omega);
        double re = 0.0, im = 0.0, phRe = 1.0, phIm = 0.0;
        for (std::size_t n = 0; n < impulse.size(); ++n) {
            if (n % kPhasorRefresh == 0) {
                const double phase = std::fmod(omega * static_cast<double>(n), 2.0 * kPi);
                phRe = std::cos(phase);
                phIm = -std::sin(phase);
            }
            re += impulse[n] * phRe;
            im += impulse[n] * phIm;
            const double nextRe = phRe * stepRe - phIm * stepIm;
            phIm = phRe * stepIm + phIm * stepRe;
            phRe = nextRe;
        }
        const double magnitude = std::hypot(re, im);
        magnitudes.push_back(magnitude > 0.0 ? 20.0 * std::log10(magnitude) : -400.0);
    }
    return magnitudes;
}

} // namespace ostrelline::tool

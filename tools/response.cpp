#include "tools/response.h"

#include <algorithm>
#include <cmath>

namespace ostrelline::tool {

namespace {

constexpr int kMeasureBlock = 4096;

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

} // namespace ostrelline::tool

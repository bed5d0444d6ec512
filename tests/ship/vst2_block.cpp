#include "block.h"

#include "loader/vst2.h"
#include "vst_host.h"

namespace ship {

std::string renderVst2(const std::string& path)
{
    const ostrelline::loader::Vst2Library library(path);
    if (!library.loaded())
        return library.error();
    vsttest::VstInstance instance(library);
    if (!instance || instance->magic != vst::kEffectMagic)
        return "the entry gave no effect";
    if (instance->numInputs != 2 || instance->numOutputs != 2)
        return "not a stereo effect";
    instance.configure(static_cast<float>(kSampleRate), kFrames);

    const std::vector<float> inputs[2] = {inputChannel(0), inputChannel(1)};
    std::vector<float> outputs[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    instance.process(inputs[0].data(), inputs[1].data(), outputs[0].data(), outputs[1].data(), kFrames);
    return checkOutput(outputs);
}

} // namespace ship

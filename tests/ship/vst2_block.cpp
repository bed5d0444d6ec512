#include "block.h"

#include "loader/library.h"
#include "vst/interface/aeffect.h"

namespace ship {
namespace {

vst::VstIntPtr VST_CALLBACK host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float)
{
    return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

} // namespace

std::string renderVst2(const std::string& path)
{
    ostrelline::loader::Library library(path);
    if (!library.loaded())
        return library.error();
    auto entry = library.function<vst::PluginEntryProc>("VSTPluginMain");
    if (entry == nullptr)
        return "no VSTPluginMain";
    vst::AEffect* effect = entry(host);
    if (effect == nullptr || effect->magic != vst::kEffectMagic)
        return "the entry gave no effect";
    if (effect->numInputs != 2 || effect->numOutputs != 2)
        return "not a stereo effect";
    effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0);
    effect->dispatcher(effect, vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kSampleRate));
    effect->dispatcher(effect, vst::effSetBlockSize, 0, kFrames, nullptr, 0);
    effect->dispatcher(effect, vst::effMainsChanged, 0, 1, nullptr, 0);

    std::vector<float> inputs[2] = {inputChannel(0), inputChannel(1)};
    std::vector<float> outputs[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    float* in[2] = {inputs[0].data(), inputs[1].data()};
    float* out[2] = {outputs[0].data(), outputs[1].data()};
    effect->processReplacing(effect, in, out, kFrames);

    effect->dispatcher(effect, vst::effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0);
    return checkOutput(outputs);
}

} // namespace ship

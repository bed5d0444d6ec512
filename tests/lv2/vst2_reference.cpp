#include "vst2_reference.h"

namespace lv2test {

namespace {

vst::VstIntPtr VST_CALLBACK hostCallback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*,
                                         float)
{
    return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

} // namespace

Vst2Reference::Vst2Reference(const ostrelline::loader::Library& library, float sampleRate)
{
    const auto entry = library.function<vst::PluginEntryProc>("VSTPluginMain");
    if (entry == nullptr)
        return;
    effect_ = entry(hostCallback);
    if (effect_ == nullptr)
        return;
    effect_->dispatcher(effect_, vst::effOpen, 0, 0, nullptr, 0.0f);
    effect_->dispatcher(effect_, vst::effSetSampleRate, 0, 0, nullptr, sampleRate);
    effect_->dispatcher(effect_, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
}

Vst2Reference::~Vst2Reference()
{
    if (effect_ == nullptr)
        return;
    effect_->dispatcher(effect_, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
    effect_->dispatcher(effect_, vst::effClose, 0, 0, nullptr, 0.0f);
}

void Vst2Reference::setParameter(int index, float value)
{
    effect_->setParameter(effect_, index, value);
}

void Vst2Reference::process(const float* left, const float* right, float* outLeft, float* outRight, int frames)
{
    float* inputs[2] = {const_cast<float*>(left), const_cast<float*>(right)};
    float* outputs[2] = {outLeft, outRight};
    effect_->processReplacing(effect_, inputs, outputs, frames);
}

} // namespace lv2test

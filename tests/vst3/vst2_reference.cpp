#include "vst2_reference.h"

namespace vst3test {

namespace {

vst::VstIntPtr VST_CALLBACK hostCallback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*,
                                         float)
{
    return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

} // namespace

Vst2Reference::Vst2Reference(const ostrelline::loader::Library& library)
{
    const auto entry = library.function<vst::PluginEntryProc>("VSTPluginMain");
    if (entry != nullptr)
        effect_ = entry(hostCallback);
    if (effect_ != nullptr)
        dispatch(vst::effOpen);
}

Vst2Reference::~Vst2Reference()
{
    if (effect_ != nullptr)
        dispatch(vst::effClose);
}

vst::VstIntPtr Vst2Reference::dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                       float opt)
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Vst2Reference::configure(float sampleRate, vst::VstInt32 maxBlock)
{
    dispatch(vst::effMainsChanged, 0, 0);
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(vst::effSetBlockSize, 0, maxBlock);
    dispatch(vst::effMainsChanged, 0, 1);
}

void Vst2Reference::setParameter(vst::VstInt32 index, float value)
{
    effect_->setParameter(effect_, index, value);
}

std::string Vst2Reference::display(vst::VstInt32 index)
{
    char text[64] = {};
    dispatch(vst::effGetParamDisplay, index, 0, text);
    return text;
}

std::vector<unsigned char> Vst2Reference::chunk()
{
    void* data = nullptr;
    const vst::VstIntPtr size = dispatch(vst::effGetChunk, 0, 0, &data);
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

void Vst2Reference::process(float* const* inputs, float* const* outputs, vst::VstInt32 frames)
{
    effect_->processReplacing(effect_, const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
}

void Vst2Reference::process(double* const* inputs, double* const* outputs, vst::VstInt32 frames)
{
    effect_->processDoubleReplacing(effect_, const_cast<double**>(inputs), const_cast<double**>(outputs), frames);
}

} // namespace vst3test

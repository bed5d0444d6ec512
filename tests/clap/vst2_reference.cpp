#include "vst2_reference.h"

namespace ostrelline::testing {

namespace {

vst::VstIntPtr VST_CALLBACK host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float)
{
    return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

} // namespace

Vst2Effect::Vst2Effect(const loader::Library& library)
{
    const auto entry = library.function<vst::PluginEntryProc>("VSTPluginMain");
    if (entry != nullptr)
        effect_ = entry(host);
    if (effect_ != nullptr)
        dispatch(vst::effOpen, 0, 0, 0.0f);
}

Vst2Effect::~Vst2Effect()
{
    if (effect_ != nullptr)
        dispatch(vst::effClose, 0, 0, 0.0f);
}

vst::VstIntPtr Vst2Effect::dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, float opt,
                                    void* ptr)
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Vst2Effect::display(std::int32_t index, float value)
{
    setParameter(index, value);
    char text[256] = {};
    dispatch(vst::effGetParamDisplay, index, 0, 0.0f, text);
    return text;
}

std::string Vst2Effect::name(std::int32_t index)
{
    char text[256] = {};
    dispatch(vst::effGetParamName, index, 0, 0.0f, text);
    return text;
}

void Vst2Effect::configure(float sampleRate, std::int32_t maxFrames)
{
    dispatch(vst::effMainsChanged, 0, 0, 0.0f);
    dispatch(vst::effSetSampleRate, 0, 0, sampleRate);
    dispatch(vst::effSetBlockSize, 0, maxFrames, 0.0f);
    dispatch(vst::effMainsChanged, 0, 1, 0.0f);
}

std::vector<unsigned char> Vst2Effect::chunk()
{
    void* data = nullptr;
    const vst::VstIntPtr size = dispatch(vst::effGetChunk, 0, 0, 0.0f, &data);
    const auto* bytes = static_cast<const unsigned char*>(data);
    return data != nullptr && size > 0 ? std::vector<unsigned char>(bytes, bytes + size) : std::vector<unsigned char>{};
}

// The record's pointers are not const; the effect reads its inputs only.
void Vst2Effect::process(const float* const* inputs, float* const* outputs, std::int32_t frames)
{
    float* in[2] = {const_cast<float*>(inputs[0]), const_cast<float*>(inputs[1])};
    float* out[2] = {outputs[0], outputs[1]};
    effect_->processReplacing(effect_, in, out, frames);
}

void Vst2Effect::process(const double* const* inputs, double* const* outputs, std::int32_t frames)
{
    double* in[2] = {const_cast<double*>(inputs[0]), const_cast<double*>(inputs[1])};
    double* out[2] = {outputs[0], outputs[1]};
    effect_->processDoubleReplacing(effect_, in, out, frames);
}

} // namespace ostrelline::testing

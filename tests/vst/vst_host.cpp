#include "vst_host.h"

#include "loader/program_folder.h"

namespace vsttest {

std::atomic<int> unexpectedHostCalls{0};

vst::VstIntPtr VST_CALLBACK quietHost(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float)
{
    if (opcode == vst::audioMasterVersion)
        return vst::kVstVersion;
    unexpectedHostCalls.fetch_add(1);
    return 0;
}

std::string vstPath()
{
    return ostrelline::loader::programFolder() + OSTRELLINE_VST_FILE;
}

const ostrelline::loader::Vst2Library& vstLibrary()
{
    static const ostrelline::loader::Vst2Library library(vstPath());
    return library;
}

VstInstance::VstInstance(vst::PluginEntryProc entry, vst::AudioMasterCallback host, bool open)
{
    if (entry != nullptr)
        effect_ = entry(host);
    if (effect_ != nullptr && open)
        dispatch(vst::effOpen);
}

VstInstance::~VstInstance()
{
    close();
}

vst::VstIntPtr VstInstance::close()
{
    if (effect_ == nullptr)
        return 0;
    const vst::VstIntPtr answer = dispatch(vst::effClose);
    effect_ = nullptr;
    return answer;
}

vst::VstIntPtr VstInstance::dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                     float opt) const
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void VstInstance::configure(float sampleRate, vst::VstInt32 maxBlock)
{
    dispatch(vst::effMainsChanged, 0, 0);
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(vst::effSetBlockSize, 0, maxBlock);
    dispatch(vst::effMainsChanged, 0, 1);
}

void VstInstance::setParameters(const float (&values)[4]) const
{
    for (vst::VstInt32 i = 0; i < 4; ++i)
        setParameter(i, values[i]);
}

void VstInstance::process(const float* left, const float* right, float* outLeft, float* outRight,
                          vst::VstInt32 frames) const
{
    float* inputs[2] = {const_cast<float*>(left), const_cast<float*>(right)};
    float* outputs[2] = {outLeft, outRight};
    effect_->processReplacing(effect_, inputs, outputs, frames);
}

void VstInstance::process(const double* left, const double* right, double* outLeft, double* outRight,
                          vst::VstInt32 frames) const
{
    double* inputs[2] = {const_cast<double*>(left), const_cast<double*>(right)};
    double* outputs[2] = {outLeft, outRight};
    effect_->processDoubleReplacing(effect_, inputs, outputs, frames);
}

std::string VstInstance::parameterText(vst::VstInt32 opcode, vst::VstInt32 index) const
{
    char text[256] = {};
    dispatch(opcode, index, 0, text);
    text[sizeof text - 1] = '\0';
    return text;
}

std::vector<unsigned char> VstInstance::chunk(vst::VstInt32 isPreset, vst::VstIntPtr* answer) const
{
    void* block = nullptr;
    const vst::VstIntPtr size = dispatch(vst::effGetChunk, isPreset, 0, &block);
    if (answer != nullptr)
        *answer = size;
    if (block == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(block);
    return std::vector<unsigned char>(bytes, bytes + size);
}

vst::VstIntPtr VstInstance::restore(const void* data, vst::VstIntPtr size, bool program) const
{
    return dispatch(vst::effSetChunk, program ? 1 : 0, size, const_cast<void*>(data));
}

} // namespace vsttest

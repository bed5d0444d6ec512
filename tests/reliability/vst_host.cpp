#include "vst_host.h"

#include "loader/program_folder.h"
#include "path_probe.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace reliability {

std::atomic<int> unexpectedHostCalls{0};

namespace {

// A host of the current interface version; the plug-in asks nothing else.
vst::VstIntPtr VST_CALLBACK hostCallback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*,
                                         float)
{
    if (opcode == vst::audioMasterVersion)
        return vst::kVstVersion;
    unexpectedHostCalls.fetch_add(1);
    return 0;
}

} // namespace

std::string vstPath()
{
    return ostrelline::loader::programFolder() + OSTRELLINE_VST_FILE;
}

const ostrelline::loader::Vst2Library& vstLibrary()
{
    static const ostrelline::loader::Vst2Library library(vstPath());
#if defined(_WIN32)
    static const bool watched = [] {
        if (library.opened())
            watchModule(GetModuleHandleA(OSTRELLINE_VST_FILE));
        return true;
    }();
    (void)watched;
#endif
    return library;
}

VstInstance::VstInstance(const ostrelline::loader::Vst2Library& library)
{
    effect_ = library.instantiate(hostCallback);
    if (effect_ != nullptr)
        dispatch(vst::effOpen);
}

VstInstance::~VstInstance()
{
    if (effect_ != nullptr)
        dispatch(vst::effClose);
}

vst::VstIntPtr VstInstance::dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                     float opt)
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

void VstInstance::setParameters(const float (&values)[4])
{
    for (vst::VstInt32 i = 0; i < 4; ++i)
        setParameter(i, values[i]);
}

void VstInstance::process(float* left, float* right, float* outLeft, float* outRight, vst::VstInt32 frames)
{
    float* inputs[2] = {left, right};
    float* outputs[2] = {outLeft, outRight};
    effect_->processReplacing(effect_, inputs, outputs, frames);
}

void VstInstance::process(double* left, double* right, double* outLeft, double* outRight, vst::VstInt32 frames)
{
    double* inputs[2] = {left, right};
    double* outputs[2] = {outLeft, outRight};
    effect_->processDoubleReplacing(effect_, inputs, outputs, frames);
}

std::vector<unsigned char> VstInstance::chunk(bool program)
{
    void* data = nullptr;
    const vst::VstIntPtr size = dispatch(vst::effGetChunk, program ? 1 : 0, 0, &data);
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

vst::VstIntPtr VstInstance::restore(const void* data, vst::VstIntPtr size, bool program)
{
    return dispatch(vst::effSetChunk, program ? 1 : 0, size, const_cast<void*>(data));
}

} // namespace reliability

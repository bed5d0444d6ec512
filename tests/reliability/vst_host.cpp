#include "vst_host.h"

#include "path_probe.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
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

std::string programFolder()
{
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
#else
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return folder.substr(0, folder.find_last_of('/') + 1);
#endif
}

} // namespace

const char* vstFileName()
{
    return OSTRELLINE_VST_FILE;
}

VstLibrary::VstLibrary(const std::string& fileName)
{
    const std::string path = programFolder() + fileName;
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error_ = path + ": LoadLibrary error " + std::to_string(GetLastError());
        return;
    }
    handle_ = module;
    watchModule(module);
    entry_ = reinterpret_cast<vst::PluginEntryProc>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error_ = dlerror();
        return;
    }
    entry_ = reinterpret_cast<vst::PluginEntryProc>(dlsym(handle_, "VSTPluginMain"));
#endif
    if (entry_ == nullptr)
        error_ = path + ": no VSTPluginMain";
}

VstLibrary::~VstLibrary()
{
    if (handle_ == nullptr)
        return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

VstLibrary& vstLibrary()
{
    static VstLibrary library(vstFileName());
    return library;
}

VstInstance::VstInstance(const VstLibrary& library)
{
    if (library.entry() != nullptr)
        effect_ = library.entry()(hostCallback);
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

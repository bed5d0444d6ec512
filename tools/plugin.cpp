#include "tools/plugin.h"

#include "loader/program_folder.h"
#include "tools/error.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrelline::tool {

namespace {

// Plug-ins are asked to keep within the interface's text limits (8, 24, 32,
// 64 characters) but many write past them; every buffer handed out is this
// large and zeroed, and read back only up to its last byte.
constexpr std::size_t kTextBuffer = 256;

// Chunks larger than this are taken for a fault of the plug-in, not state.
constexpr vst::VstIntPtr kLargestChunk = 64 * 1024 * 1024;

constexpr vst::VstInt32 kProcessPrecision64 = 1; // effSetProcessPrecision's value for double

void copyHostText(void* destination, const char* text)
{
    // The interface's vendor and product buffers hold 64 characters.
    if (destination != nullptr)
        std::snprintf(static_cast<char*>(destination), vst::kVstMaxVendorStrLen, "%s", text);
}

vst::VstIntPtr VST_CALLBACK hostCallback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr,
                                         void* ptr, float)
{
    const HostContext* context = effect != nullptr ? static_cast<const HostContext*>(effect->user) : nullptr;
    switch (opcode) {
    case vst::audioMasterVersion:
        return vst::kVstVersion;
    case vst::audioMasterGetSampleRate:
        return context != nullptr ? static_cast<vst::VstIntPtr>(context->sampleRate) : 0;
    case vst::audioMasterGetBlockSize:
        return context != nullptr ? context->blockSize : 0;
    case vst::audioMasterGetVendorString:
        copyHostText(ptr, "Ostrelline project");
        return 1;
    case vst::audioMasterGetProductString:
        copyHostText(ptr, "ostrelline command-line host");
        return 1;
    case vst::audioMasterGetVendorVersion:
        return 1000;
    default:
        // No time info, no MIDI, no automation recording, no window: an
        // offline host has none of these to give.
        return 0;
    }
}

} // namespace

std::vector<std::string> pluginSearchFolders()
{
    // The plug-in of the same install first, so a packaged or unpacked tool
    // renders through the plug-in it shipped with: beside it (the archive and
    // the build tree), then the VST 2 folder of its own prefix (/usr/bin and
    // /usr/lib/vst of the package, /usr/local of scripts/install --system),
    // then the folders scripts/install and the package fill, the user's first.
    const std::string self = loader::programFolder();
    std::vector<std::string> folders;
    if (!self.empty()) {
        folders.push_back(self);
        // The parent written out, so info names /usr/lib/vst, not /usr/bin/../lib/vst.
        const std::size_t parent = self.size() > 1 ? self.find_last_of('/', self.size() - 2) : 0;
        folders.push_back(self.substr(0, parent + 1) + "lib/vst/");
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        folders.push_back(std::string(home) + "/.vst/");
    folders.push_back("/usr/local/lib/vst/");
    folders.push_back("/usr/lib/vst/");
    return folders;
}

std::string defaultPluginPath()
{
    std::string looked;
    for (const std::string& folder : pluginSearchFolders()) {
        struct stat info {};
        const std::string path = folder + kDefaultPluginName;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return path;
        looked += (looked.empty() ? "" : ", ") + folder;
    }
    throw ToolError(kDefaultPluginName, "not found in " + looked + " (name one with --plugin PATH)");
}

namespace {

// The file the user named, checked before anything is loaded from it.
std::string loadablePath(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        throw ToolError(path, std::string("cannot open plug-in: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw ToolError(path, "not a plug-in file (not a regular file)");
    // Without a slash dlopen would search the library path instead of
    // loading the file the user named.
    return path.find('/') == std::string::npos ? "./" + path : path;
}

} // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path), library_(loadablePath(path))
{
    if (!library_.opened())
        throw ToolError(path, "cannot load plug-in: " + library_.error());
    if (!library_.loaded())
        throw ToolError(path, "not a VST 2.4 plug-in (exports neither VSTPluginMain nor main)");
}

PluginInstance::PluginInstance(const PluginLibrary& library) : pluginPath_(library.path())
{
    vst::AEffect* effect = library.entry()(hostCallback);
    if (effect == nullptr)
        throw ToolError(pluginPath_, "the plug-in's entry returned no effect");
    // With a wrong magic nothing else in the record can be trusted, not even
    // its dispatcher, so the record is left alone.
    if (effect->magic != vst::kEffectMagic)
        throw ToolError(pluginPath_,
                        "not a VST 2.4 effect (the record's magic is " + fourCharText(effect->magic) + ")");
    if (effect->dispatcher == nullptr)
        throw ToolError(pluginPath_, "not a VST 2.4 effect (the record has no dispatcher)");
    effect_ = effect;
    effect_->user = &context_;

    std::string refusal;
    if ((effect_->flags & vst::effFlagsIsSynth) != 0)
        refusal = "is an instrument, not an effect";
    else if (effect_->numInputs < 1 || effect_->numOutputs < 1)
        refusal = "is not an effect (it has " + std::to_string(effect_->numInputs) + " audio inputs and "
                  + std::to_string(effect_->numOutputs) + " outputs)";
    else if ((effect_->flags & vst::effFlagsCanReplacing) == 0 || effect_->processReplacing == nullptr)
        refusal = "offers no replacing processing";
    else if (effect_->numParams < 0 || effect_->numParams > 100000 || effect_->numInputs > 1024
             || effect_->numOutputs > 1024)
        refusal = "reports implausible counts of parameters or ports";
    if (!refusal.empty()) {
        dispatch(vst::effClose);
        effect_ = nullptr;
        throw ToolError(pluginPath_, refusal);
    }
    dispatch(vst::effOpen);
}

PluginInstance::~PluginInstance()
{
    if (effect_ == nullptr)
        return;
    if (resumed_)
        suspend();
    dispatch(vst::effClose);
}

vst::VstIntPtr PluginInstance::dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                        float opt)
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

bool PluginInstance::canProcessDouble() const
{
    return (effect_->flags & vst::effFlagsCanDoubleReplacing) != 0 && effect_->processDoubleReplacing != nullptr;
}

bool PluginInstance::programsAreChunks() const
{
    return (effect_->flags & vst::effFlagsProgramChunks) != 0;
}

std::string PluginInstance::text(vst::VstInt32 opcode, vst::VstInt32 index)
{
    char buffer[kTextBuffer] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[kTextBuffer - 1] = '\0';
    return buffer;
}

std::string PluginInstance::parameterName(int index)
{
    return text(vst::effGetParamName, index);
}

std::string PluginInstance::parameterDisplay(int index)
{
    return text(vst::effGetParamDisplay, index);
}

std::string PluginInstance::parameterLabel(int index)
{
    return text(vst::effGetParamLabel, index);
}

float PluginInstance::parameter(int index)
{
    return effect_->getParameter != nullptr ? effect_->getParameter(effect_, index) : 0.0f;
}

void PluginInstance::setParameter(int index, float value)
{
    if (effect_->setParameter != nullptr)
        effect_->setParameter(effect_, index, value);
}

std::string PluginInstance::effectName()
{
    std::string name = text(vst::effGetEffectName, 0);
    if (name.empty())
        name = text(vst::effGetProductString, 0);
    if (name.empty()) {
        const std::size_t slash = pluginPath_.rfind('/');
        name = pluginPath_.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    return name;
}

std::string PluginInstance::vendorString()
{
    return text(vst::effGetVendorString, 0);
}

std::string PluginInstance::programName()
{
    return text(vst::effGetProgramName, 0);
}

void PluginInstance::setProgramName(const std::string& name)
{
    // Plug-ins copy up to their own limit of 24 characters; give them no more.
    char buffer[kTextBuffer] = {};
    std::snprintf(buffer, vst::kVstMaxProgNameLen + 1, "%s", name.c_str());
    dispatch(vst::effSetProgramName, 0, 0, buffer);
}

std::vector<unsigned char> PluginInstance::programChunk()
{
    void* data = nullptr;
    // Index 1 asks for the current program rather than the whole bank.
    const vst::VstIntPtr size = dispatch(vst::effGetChunk, 1, 0, &data);
    if (size <= 0 || data == nullptr)
        throw ToolError(pluginPath_, "the plug-in handed out no program chunk");
    if (size > kLargestChunk)
        throw ToolError(pluginPath_,
                        "the plug-in's program chunk is implausibly large (" + std::to_string(size) + " bytes)");
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

void PluginInstance::setProgramChunk(const std::vector<unsigned char>& chunk)
{
    // Some plug-ins keep the pointer until they have parsed it; the vector
    // outlives the call.
    std::vector<unsigned char> copy(chunk);
    dispatch(vst::effSetChunk, 1, static_cast<vst::VstIntPtr>(copy.size()), copy.empty() ? nullptr : copy.data());
}

void PluginInstance::setSampleRate(double rate)
{
    context_.sampleRate = static_cast<float>(rate);
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, context_.sampleRate);
}

void PluginInstance::setBlockSize(vst::VstInt32 frames)
{
    context_.blockSize = frames;
    dispatch(vst::effSetBlockSize, 0, frames);
}

void PluginInstance::resume(bool doublePrecision)
{
    if (doublePrecision)
        dispatch(vst::effSetProcessPrecision, 0, kProcessPrecision64);
    dispatch(vst::effMainsChanged, 0, 1);
    dispatch(vst::effStartProcess);
    resumed_ = true;
}

void PluginInstance::suspend()
{
    dispatch(vst::effStopProcess);
    dispatch(vst::effMainsChanged, 0, 0);
    resumed_ = false;
}

std::string fourCharText(vst::VstInt32 code)
{
    const auto bits = static_cast<std::uint32_t>(code);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(bits >> shift);
        if (std::isprint(c) == 0 || c == '\'') {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", bits);
            return hex;
        }
        text += static_cast<char>(c);
    }
    return "'" + text + "'";
}

} // namespace ostrelline::tool

// The host side of the VST 2.4 interface: a plug-in library loaded by path and
// its entry called, and one effect instance driven through its AEffect record
// in the order a DAW uses (open, rate and block size, resume, process,
// suspend, close).
#pragma once

#include "loader/vst2.h"
#include "vst/interface/aeffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrelline::tool {

inline constexpr const char* kDefaultPluginName = "Ostrelline.so";

// The folders searched, in order, for the plug-in a job loads without
// --plugin; each ends in a separator.
std::vector<std::string> pluginSearchFolders();
// The first Ostrelline.so in them, or a ToolError naming every folder.
std::string defaultPluginPath();

class PluginLibrary {
public:
    // Throws a ToolError naming the file when it is no VST 2.4 plug-in.
    explicit PluginLibrary(const std::string& path);

    const std::string& path() const { return path_; }
    vst::PluginEntryProc entry() const { return library_.entry(); }

private:
    std::string path_;
    loader::Vst2Library library_;
};

// What the host callback answers for one instance; reached through the
// record's user pointer.
struct HostContext {
    float sampleRate = 44100.0f;
    vst::VstInt32 blockSize = 512;
};

class PluginInstance {
public:
    // Calls the entry and refuses what is not a usable audio effect: no
    // record, a wrong magic, an instrument, no replacing processing, no audio
    // ports. Then opens it.
    explicit PluginInstance(const PluginLibrary& library);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const std::string& pluginPath() const { return pluginPath_; }
    vst::AEffect& effect() { return *effect_; }
    const vst::AEffect& effect() const { return *effect_; }

    int parameterCount() const { return effect_->numParams; }
    int inputCount() const { return effect_->numInputs; }
    int outputCount() const { return effect_->numOutputs; }
    vst::VstInt32 uniqueId() const { return effect_->uniqueID; }
    vst::VstInt32 version() const { return effect_->version; }
    bool canProcessDouble() const;
    bool programsAreChunks() const;

    std::string parameterName(int index);
    std::string parameterDisplay(int index);
    std::string parameterLabel(int index);
    float parameter(int index);
    void setParameter(int index, float value);

    std::string effectName();
    std::string vendorString();
    std::string programName();
    void setProgramName(const std::string& name);

    // The plug-in's state as a program chunk, copied out of its memory.
    std::vector<unsigned char> programChunk();
    void setProgramChunk(const std::vector<unsigned char>& chunk);

    // Only while suspended.
    void setSampleRate(double rate);
    void setBlockSize(vst::VstInt32 frames);
    // The second argument asks for 64-bit processing where the plug-in has it.
    void resume(bool doublePrecision);
    void suspend();

    // frames never exceeds the block size given; buffers as the record
    // declares: inputCount() inputs and outputCount() outputs.
    void process(float** inputs, float** outputs, vst::VstInt32 frames)
    {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }
    void process(double** inputs, double** outputs, vst::VstInt32 frames)
    {
        effect_->processDoubleReplacing(effect_, inputs, outputs, frames);
    }

private:
    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f);
    std::string text(vst::VstInt32 opcode, vst::VstInt32 index);

    std::string pluginPath_;
    vst::AEffect* effect_ = nullptr;
    HostContext context_;
    bool resumed_ = false;
};

// A four-character code as text when it is printable ('trvx'), in hex otherwise.
std::string fourCharText(vst::VstInt32 code);

} // namespace ostrelline::tool

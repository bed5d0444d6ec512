// The VST 2 deliverable of the same build, driven through its AEffect record
// as a host drives it: the reference the CLAP plug-in's audio is held to, bit
// for bit.
#pragma once

#include "loader/library.h"
#include "vst/interface/aeffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrelline::testing {

// One effect from the library's VSTPluginMain, opened, closed when this goes.
class Vst2Effect {
public:
    explicit Vst2Effect(const loader::Library& library);
    ~Vst2Effect();
    Vst2Effect(const Vst2Effect&) = delete;
    Vst2Effect& operator=(const Vst2Effect&) = delete;

    explicit operator bool() const { return effect_ != nullptr; }

    // Suspend, rate and block size, resume: what a host does on a new setting.
    void configure(float sampleRate, std::int32_t maxFrames);
    void setParameter(std::int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    // The panel's text for a value, and the parameter's name, as a host asks.
    std::string display(std::int32_t index, float value);
    std::string name(std::int32_t index);
    // The chunk a host saves in a project (effGetChunk).
    std::vector<unsigned char> chunk();
    void process(const float* const* inputs, float* const* outputs, std::int32_t frames);
    void process(const double* const* inputs, double* const* outputs, std::int32_t frames);

private:
    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, float opt,
                            void* ptr = nullptr);

    vst::AEffect* effect_ = nullptr;
};

} // namespace ostrelline::testing

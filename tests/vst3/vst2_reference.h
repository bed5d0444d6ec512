// The VST 2 deliverable of this build, driven through its AEffect record as
// the reference the VST 3 plug-in is held to: same seeds, same values, same
// blocks, the same bits out.
#pragma once

#include "loader/library.h"
#include "vst/interface/aeffect.h"

#include <string>
#include <vector>

namespace vst3test {

class Vst2Reference {
public:
    explicit Vst2Reference(const ostrelline::loader::Library& library);
    ~Vst2Reference();
    Vst2Reference(const Vst2Reference&) = delete;
    Vst2Reference& operator=(const Vst2Reference&) = delete;

    bool created() const { return effect_ != nullptr; }

    // Suspend, rate and block size, resume: what a host does before audio.
    void configure(float sampleRate, vst::VstInt32 maxBlock);
    void setParameter(vst::VstInt32 index, float value);
    std::string display(vst::VstInt32 index);
    std::vector<unsigned char> chunk();

    void process(float* const* inputs, float* const* outputs, vst::VstInt32 frames);
    void process(double* const* inputs, double* const* outputs, vst::VstInt32 frames);

private:
    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f);

    vst::AEffect* effect_ = nullptr;
};

} // namespace vst3test

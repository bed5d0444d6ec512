// A minimal VST 2.4 host: the deliverable that lies beside this test program,
// loaded by path as a host loads a plug-in, and its instances driven only
// through the AEffect record.
#pragma once

#include "loader/vst2.h"
#include "vst/interface/aeffect.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

// Calls the plug-in made to the host callback, other than the version query.
extern std::atomic<int> unexpectedHostCalls;

// The deliverable beside this program, loaded on first use and shared by
// every test of the program; on Windows its imports go through the path
// probe.
const ostrelline::loader::Vst2Library& vstLibrary();

// One instance, opened through the entry and closed with effClose.
class VstInstance {
public:
    explicit VstInstance(const ostrelline::loader::Vst2Library& library);
    ~VstInstance();
    VstInstance(const VstInstance&) = delete;
    VstInstance& operator=(const VstInstance&) = delete;

    vst::AEffect* effect() const { return effect_; }
    explicit operator bool() const { return effect_ != nullptr; }

    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f);
    // What a host does when its settings change: suspend, set the rate and
    // maximum block size, resume.
    void configure(float sampleRate, vst::VstInt32 maxBlock);
    void setParameter(vst::VstInt32 index, float value) { effect_->setParameter(effect_, index, value); }
    float getParameter(vst::VstInt32 index) { return effect_->getParameter(effect_, index); }
    void setParameters(const float (&values)[4]);

    void process(float* left, float* right, float* outLeft, float* outRight, vst::VstInt32 frames);
    void process(double* left, double* right, double* outLeft, double* outRight, vst::VstInt32 frames);

    std::vector<unsigned char> chunk(bool program = false);
    vst::VstIntPtr restore(const void* data, vst::VstIntPtr size, bool program = false);

private:
    vst::AEffect* effect_ = nullptr;
};

// The deliverable of this build (Ostrelline.so, Ostrelline64.dll or
// Ostrelline32.dll) in this program's folder.
std::string vstPath();

} // namespace reliability

// The one test host of the VST 2.4 plug-in, shared by every program that
// drives the built binary (the tests, the host-level checks, the fuzzers, the
// soak): the deliverable of this build beside the running program, loaded by
// path through the shared loader, and instances driven only through the
// AEffect record, by opcode number and function pointer, as a host drives
// them. No test framework in here, so that programs without one can use it.
#pragma once

#include "loader/vst2.h"
#include "vst/interface/aeffect.h"

#include <atomic>
#include <string>
#include <vector>

namespace vsttest {

// The deliverable of this build (Ostrelline.so, Ostrelline64.dll or
// Ostrelline32.dll) in this program's folder, and that library, loaded on
// first use and kept for the process, as hosts keep a plug-in they scanned.
std::string vstPath();
const ostrelline::loader::Vst2Library& vstLibrary();

// A host of the current interface version that has nothing else to give;
// the calls it gets other than the version query are counted.
extern std::atomic<int> unexpectedHostCalls;
vst::VstIntPtr VST_CALLBACK quietHost(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                      vst::VstIntPtr value, void* ptr, float opt);

// One instance: the record the entry makes, opened with effOpen unless told
// not to (to look at a record as the entry made it), closed with effClose.
class VstInstance {
public:
    explicit VstInstance(const ostrelline::loader::Vst2Library& library) : VstInstance(library.entry()) {}
    explicit VstInstance(vst::PluginEntryProc entry, vst::AudioMasterCallback host = quietHost, bool open = true);
    ~VstInstance();
    VstInstance(const VstInstance&) = delete;
    VstInstance& operator=(const VstInstance&) = delete;

    vst::AEffect* effect() const { return effect_; }
    vst::AEffect* operator->() const { return effect_; }
    explicit operator bool() const { return effect_ != nullptr; }
    // effClose now, with its answer; the instance is gone after it.
    vst::VstIntPtr close();

    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f) const;
    // What a host does when its settings change: suspend, set the rate and
    // maximum block size, resume.
    void configure(float sampleRate, vst::VstInt32 maxBlock);
    void setParameter(vst::VstInt32 index, float value) const { effect_->setParameter(effect_, index, value); }
    float getParameter(vst::VstInt32 index) const { return effect_->getParameter(effect_, index); }
    void setParameters(const float (&values)[4]) const;

    // The record's pointers are not const; the effect only reads its inputs.
    void process(const float* left, const float* right, float* outLeft, float* outRight, vst::VstInt32 frames) const;
    void process(const double* left, const double* right, double* outLeft, double* outRight,
                 vst::VstInt32 frames) const;

    // A text query (a parameter's name, label or display text, the effect's
    // name), read back from a buffer larger than any of the interface's limits.
    std::string parameterText(vst::VstInt32 opcode, vst::VstInt32 index) const;

    // The bank chunk (isPreset 0) or the program chunk (1), copied out, with
    // the size the plug-in answered; and a restore of one.
    std::vector<unsigned char> chunk(vst::VstInt32 isPreset = 0, vst::VstIntPtr* answer = nullptr) const;
    vst::VstIntPtr restore(const void* data, vst::VstIntPtr size, bool program = false) const;

private:
    vst::AEffect* effect_ = nullptr;
};

} // namespace vsttest

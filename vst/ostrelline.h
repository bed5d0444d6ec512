// The VST 2.4 effect: four band gains, one stereo pair, 32- or 64-bit float.
// The host reaches it only through the AEffect record of its base; the audio
// callbacks hand each block to the engine's stereo loops.
#pragma once

#include "core/parameters.h"
#include "core/shared_text.h"
#include "core/state.h"
#include "core/stereo_effect.h"
#include "interface/audioeffectx.h"

#include <atomic>
#include <functional>
#include <set>
#include <string>

class Ostrelline : public vst::AudioEffectX {
public:
    static constexpr vst::VstInt32 kParameterCount = ostrelline::core::kParameterCount;
    static constexpr vst::VstInt32 kChunkSize = ostrelline::core::kStateSize;

    explicit Ostrelline(vst::AudioMasterCallback audioMaster);
    ~Ostrelline() override;

    void processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, vst::VstInt32 sampleFrames) override;
    void setBlockSize(vst::VstInt32 size) override;
    void setParameter(vst::VstInt32 index, float value) override;
    float getParameter(vst::VstInt32 index) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(vst::VstInt32 index, char* label) override;
    void getParameterDisplay(vst::VstInt32 index, char* text) override;
    void getParameterName(vst::VstInt32 index, char* text) override;
    vst::VstInt32 getChunk(void** data, bool isPreset) override;
    vst::VstInt32 setChunk(void* data, vst::VstInt32 byteSize, bool isPreset) override;
    bool canParameterBeAutomated(vst::VstInt32 index) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst::VstInt32 getVendorVersion() override;
    vst::VstInt32 canDo(const char* text) override;
    vst::VstPlugCategory getPlugCategory() override;

private:
    // The four values, read once at the start of a block: other threads may
    // change them meanwhile.
    ostrelline::core::ParameterValues blockValues() const;

    // Renamed and read from any host thread; a reader gets a whole name.
    ostrelline::core::SharedText<vst::kVstMaxProgNameLen> programName;
    std::set<std::string, std::less<>> canDoStrings; // looked up without building a string
    // Written by any host thread, read by the audio thread once per block.
    std::atomic<float> paramValues[kParameterCount];
    ostrelline::core::StereoEffect engine; // both channels' filters and words, the set-up; audio callbacks only
    // The block getChunk hands out: rewritten by each call, valid until the
    // next one or effClose, so nothing is allocated and nothing leaks.
    unsigned char chunk[kChunkSize];
};

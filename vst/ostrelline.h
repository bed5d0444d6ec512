// The VST 2.4 effect: four band gains, one stereo pair, 32- or 64-bit float.
// The host reaches it only through the AEffect record of its base; the audio
// callbacks hand each block to the engine's stereo loops.
#pragma once

#include "engine/coefficients.h"
#include "engine/setup_cache.h"
#include "engine/stereo.h"
#include "interface/audioeffectx.h"

#include <atomic>
#include <functional>
#include <set>
#include <string>

class Ostrelline : public vst::AudioEffectX {
public:
    static constexpr vst::VstInt32 kParameterCount = 4; // High, HMid, LMid, Bass
    static constexpr vst::VstInt32 kChunkSize = 4 * 4;  // the four values as little-endian floats

    explicit Ostrelline(vst::AudioMasterCallback audioMaster);
    ~Ostrelline() override;

    void processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, vst::VstInt32 sampleFrames) override;
    void setParameter(vst::VstInt32 index, float value) override;
    float getParameter(vst::VstInt32 index) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(vst::VstInt32 index, char* label) override;
    void getParameterDisplay(vst::VstInt32 index, char* text) override;
    void getParameterName(vst::VstInt32 index, char* text) override;
    vst::VstInt32 getChunk(void** data, bool isPreset) override;
    vst::VstInt32 setChunk(void* data, vst::VstInt32 byteSize, bool isPreset) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst::VstInt32 getVendorVersion() override;
    vst::VstInt32 canDo(const char* text) override;
    vst::VstPlugCategory getPlugCategory() override;

private:
    // Everything a block needs besides its samples, read once at its start:
    // the host's rate and the four values, which other threads may change
    // meanwhile. The set-up is skipped while they read as the last block's.
    const ostrelline::EqCoefficients& blockCoefficients();

    char programName[vst::kVstMaxProgNameLen + 1];
    std::set<std::string, std::less<>> canDoStrings; // looked up without building a string
    // Written by any host thread, read by the audio thread once per block.
    std::atomic<float> paramValues[kParameterCount];
    ostrelline::StereoState engine; // both channels' banks, then words; touched only by the audio callbacks
    ostrelline::CoefficientCache setup; // the audio callbacks' too
    // The block getChunk hands out: rewritten by each call, valid until the
    // next one or effClose, so nothing is allocated and nothing leaks.
    unsigned char chunk[kChunkSize];
};

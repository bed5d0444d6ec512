// A minimal Audio Unit host: finds OstrellineAU.component beside this test
// program, loads it through its registration as a host does, and drives each
// instance only through the host-side Component Manager calls.
#pragma once

#include "AudioUnitHost.h"
#include "CFPropertyList.h"
#include "ComponentBundle.h"

#include <string>
#include <vector>

namespace reliability {

// The bundle, loaded once per process; null with the reason when unusable.
const ComponentBundle* auBundle(std::string* error = nullptr);

// One open instance, closed when it goes.
class AuUnit {
public:
    AuUnit();
    ~AuUnit();
    AuUnit(const AuUnit&) = delete;
    AuUnit& operator=(const AuUnit&) = delete;

    AudioUnit get() const { return unit_; }
    explicit operator bool() const { return unit_ != nullptr; }

    // Uninitialises, sets the same non-interleaved float format on input
    // and output, the largest slice, the input callback, and initialises.
    OSStatus configure(double sampleRate, UInt32 channels, UInt32 maxFrames);
    OSStatus setParameter(AudioUnitParameterID id, float value);
    float parameter(AudioUnitParameterID id);
    void setParameters(const float (&values)[4]);

    // One render call: the input comes from the given channel arrays through
    // the render callback, the output goes into the given arrays.
    OSStatus render(const std::vector<const float*>& inputs, const std::vector<float*>& outputs, UInt32 frames);

    // The class-info dictionary (the caller releases it) and a restore of one.
    CFPropertyListRef save();
    OSStatus restore(CFPropertyListRef state);

private:
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                UInt32 bus, UInt32 frames, AudioBufferList* data);

    AudioUnit unit_ = nullptr;
    UInt32 channels_ = 0;
    double sampleTime_ = 0.0;
    const std::vector<const float*>* inputs_ = nullptr;
    std::vector<unsigned char> outputList_; // an AudioBufferList for channels_ buffers, made by configure
};

} // namespace reliability

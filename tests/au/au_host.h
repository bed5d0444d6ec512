// The one test host of the Audio Unit, shared by every program that drives
// the built bundle (the tests, the host-level checks, the fuzzers, the soak):
// it finds OstrellineAU.component beside the running program as a host finds
// a bundle, opens instances through the exported entry and drives them only
// through the host-side Component Manager calls. No test framework in here,
// so that programs without one can use it.
#pragma once

#include "AUBufferList.h"
#include "AudioUnitHost.h"
#include "CFPropertyList.h"
#include "ComponentBundle.h"

#include <array>
#include <string>
#include <vector>

namespace autest {

using Parameters = std::array<float, 4>;

// Loaded once per process; null, with the reason, when the bundle is unusable.
const ComponentBundle* FindBundle(std::string* error = nullptr);

AudioStreamBasicDescription FloatFormat(double sampleRate, UInt32 channels, bool interleaved);

// One open instance, closed when it goes; null when the bundle is unusable or
// the open is refused.
class Unit {
public:
    Unit();
    ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    AudioUnit get() const { return mUnit; }
    operator AudioUnit() const { return mUnit; }
    explicit operator bool() const { return mUnit != nullptr; }

    OSStatus SetFormats(const AudioStreamBasicDescription& input, const AudioStreamBasicDescription& output);
    OSStatus SetFormat(double sampleRate, UInt32 channels, bool interleaved);
    OSStatus SetParameter(AudioUnitParameterID id, float value);
    OSStatus SetParameters(const Parameters& values);
    // -1 when the get is refused.
    float Parameter(AudioUnitParameterID id, AudioUnitScope scope = kAudioUnitScope_Global);

    template <typename T>
    OSStatus Set(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value)
    {
        return AudioUnitSetProperty(mUnit, id, scope, element, &value, sizeof value);
    }
    template <typename T>
    OSStatus Get(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& value)
    {
        UInt32 size = sizeof value;
        return AudioUnitGetProperty(mUnit, id, scope, element, &value, &size);
    }

    // The saved state (owned by the caller; null when refused), and a restore of one.
    CFPropertyListRef SaveState();
    OSStatus RestoreState(CFPropertyListRef state);

    // A host that renders from its own arrays: uninitialises, sets the same
    // format, one buffer per channel, on input and output, the largest slice
    // and this host's input callback, and initialises.
    OSStatus Configure(double sampleRate, UInt32 channels, UInt32 maxFrames);
    // One render call after Configure: the input comes from the given arrays
    // through the callback, the output goes into the given arrays. Allocates
    // nothing, so a probe may watch the call.
    OSStatus RenderChannels(const std::vector<const float*>& inputs, const std::vector<float*>& outputs, UInt32 frames);

private:
    static OSStatus SupplyInput(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                UInt32 bus, UInt32 frames, AudioBufferList* data);

    AudioUnit mUnit = nullptr;
    AUBufferListHolder mOutputList; // made to fit by Configure
    double mSampleTime = 0.0;
    const std::vector<const float*>* mInputs = nullptr;
};

} // namespace autest

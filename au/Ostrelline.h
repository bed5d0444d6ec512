// The Audio Unit form of the equaliser: an effect with four global parameters
// and one kernel per channel. Everything else (busses, rendering, bypass,
// parameter store and scheduling, properties, saved state) is the SDK base's.
#pragma once

#include "AUEffectBase.h"
#include "OstrellineVersion.h"

#include "core/channel_effect.h"
#include "core/parameters.h"

enum : AudioUnitParameterID {
    kParam_High = 0,
    kParam_HMid = 1,
    kParam_LMid = 2,
    kParam_Bass = 3,
    kNumberOfParameters = ostrelline::core::kParameterCount,
};

class Ostrelline : public AUEffectBase {
public:
    explicit Ostrelline(AudioUnit component);
    ~Ostrelline() override;

    ComponentResult Version() override;
    ComponentResult Initialize() override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         void* outData) override;
    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    OSStatus GetParameterValueStrings(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      CFArrayRef* outStrings) override;
    Float64 GetLatency() override;
    Float64 GetTailTime() override;
    bool SupportsTail() override;
    AUKernelBase* NewKernel() override;

protected:
    // One channel of the engine; its state is set by the first Reset, which
    // the effect's initialisation guarantees before any Process.
    class OstrellineKernel : public AUKernelBase {
    public:
        explicit OstrellineKernel(AUEffectBase* inAudioUnit);
        ~OstrellineKernel() override;

        void Reset() override;
        // The silence flag is the base's business; the kernel leaves it alone.
        void Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess, UInt32 inNumChannels,
                     bool& ioSilence) override;

    private:
        ostrelline::core::ChannelEffect mChannel;
    };
};

extern "C" ComponentResult OstrellineEntry(ComponentParameters* params, Handle storage);

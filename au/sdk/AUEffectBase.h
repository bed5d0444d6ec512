// The base of an effect with one input and one output bus that processes
// every channel alike: one kernel per output channel, each handed its
// channel's samples, with bypass and in-place processing as properties.
#pragma once

#include "AUBase.h"

#include <memory>
#include <vector>

class AUEffectBase;

// The per-channel processor. The effect makes one per output channel through
// NewKernel and numbers them by channel.
class AUKernelBase {
public:
    explicit AUKernelBase(AUEffectBase* inAudioUnit);
    virtual ~AUKernelBase();
    AUKernelBase(const AUKernelBase&) = delete;
    AUKernelBase& operator=(const AUKernelBase&) = delete;

    virtual void Reset();
    // inNumChannels is the stride, in samples, from one frame of this channel
    // to the next, in source and destination alike; ioSilence says whether
    // the input is silent and is left set when the output is too.
    virtual void Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess, UInt32 inNumChannels,
                         bool& ioSilence);

    Float64 GetSampleRate();
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID);

    void SetChannelNum(UInt32 inChan) { mChannelNum = inChan; }
    UInt32 GetChannelNum() const { return mChannelNum; }

protected:
    AUEffectBase* mAudioUnit;
    UInt32 mChannelNum = 0;
};

class AUEffectBase : public AUBase {
public:
    AUEffectBase(AudioComponentInstance audioUnit, bool inProcessesInPlace = true);
    ~AUEffectBase() override;

    // Equal, non-zero channel counts on both busses (and, above one channel,
    // the same interleaving, since a kernel has one stride for both), then one
    // kernel per output channel.
    OSStatus Initialize() override;
    void Cleanup() override;
    // Every kernel's Reset in channel order, whatever scope and element.
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;

    // Bypass and in-place processing, in the global scope.
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         const void* inData, UInt32 inDataSize) override;

    bool StreamFormatWritable(AudioUnitScope inScope, AudioUnitElement inElement) override;

    // Ownership passes to the base.
    virtual AUKernelBase* NewKernel() { return nullptr; }

    // Pulls the input, then processes it (slice by slice when changes are
    // scheduled) or, bypassed, passes it through.
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames) override;
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                        AudioBufferList& outBuffer, UInt32 inFramesToProcess);
    OSStatus ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer, UInt32 inSliceFramesToProcess,
                                   UInt32 inTotalBufferFrames) override;

    // The output stream's sample rate.
    Float64 GetSampleRate();
    using AUBase::GetParameter;
    using AUBase::SetParameter;
    // The global element 0's store.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID) { return Globals()->GetParameter(paramID); }
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value)
    {
        Globals()->SetParameter(paramID, value);
    }

    bool ProcessesInPlace() const { return mProcessesInPlace; }
    void SetProcessesInPlace(bool inProcessesInPlace) { mProcessesInPlace = inProcessesInPlace; }
    bool IsBypassEffect() const { return mBypassEffect; }
    void SetBypassEffect(bool inFlag) { mBypassEffect = inFlag; }
    UInt32 GetNumberOfChannels();

protected:
    void MaintainKernels();
    // Whether the input counts as silent, allowing for latency and tail: the
    // flag is believed only once silence has lasted that long.
    bool IsInputSilent(AudioUnitRenderActionFlags inActionFlags, UInt32 inFramesToProcess);

    std::vector<std::unique_ptr<AUKernelBase>> mKernelList;

private:
    struct SliceContext {
        bool silentInput;
        bool silentOutput;
    };
    // Runs every kernel over frames [start, start + frames); true when every
    // kernel left its silence flag set.
    bool ProcessKernels(bool silentInput, const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                        UInt32 startFrame, UInt32 frames);

    bool mProcessesInPlace;
    bool mBypassEffect = false;
    bool mSilenceTimerReset = true;
    UInt32 mSilentFramesLeft = 0;
};

#include "AUEffectBase.h"

#include <cstring>

// ---- AUKernelBase

AUKernelBase::AUKernelBase(AUEffectBase* inAudioUnit) : mAudioUnit(inAudioUnit) {}

AUKernelBase::~AUKernelBase() = default;

void AUKernelBase::Reset() {}

void AUKernelBase::Process(const Float32*, Float32*, UInt32, UInt32, bool&) {}

Float64 AUKernelBase::GetSampleRate()
{
    return mAudioUnit->GetSampleRate();
}

AudioUnitParameterValue AUKernelBase::GetParameter(AudioUnitParameterID paramID)
{
    return mAudioUnit->GetParameter(paramID);
}

// ---- AUEffectBase

AUEffectBase::AUEffectBase(AudioComponentInstance audioUnit, bool inProcessesInPlace)
    : AUBase(audioUnit, 1, 1), mProcessesInPlace(inProcessesInPlace)
{}

AUEffectBase::~AUEffectBase() = default;

OSStatus AUEffectBase::Initialize()
{
    const AUIOElement& input = *GetInput(0);
    const AUIOElement& output = *GetOutput(0);
    const UInt32 channels = output.NumberChannels();
    if (input.NumberChannels() != channels || channels == 0)
        return kAudioUnitErr_FormatNotSupported;
    if (channels > 1 && input.IsInterleaved() != output.IsInterleaved())
        return kAudioUnitErr_FormatNotSupported;
    MaintainKernels();
    return noErr;
}

void AUEffectBase::MaintainKernels()
{
    const UInt32 channels = GetNumberOfChannels();
    if (mKernelList.size() > channels)
        mKernelList.resize(channels);
    mKernelList.reserve(channels);
    while (mKernelList.size() < channels)
        mKernelList.emplace_back(NewKernel());
    for (UInt32 i = 0; i < channels; ++i) {
        if (mKernelList[i])
            mKernelList[i]->SetChannelNum(i);
    }
}

void AUEffectBase::Cleanup()
{
    mKernelList.clear();
}

OSStatus AUEffectBase::Reset(AudioUnitScope inScope, AudioUnitElement inElement)
{
    for (const auto& kernel : mKernelList) {
        if (kernel)
            kernel->Reset();
    }
    mSilenceTimerReset = true;
    return AUBase::Reset(inScope, inElement);
}

UInt32 AUEffectBase::GetNumberOfChannels()
{
    return GetOutput(0)->NumberChannels();
}

Float64 AUEffectBase::GetSampleRate()
{
    return GetOutput(0)->GetStreamFormat().mSampleRate;
}

bool AUEffectBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    return !IsInitialized();
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                       UInt32& outDataSize, Boolean& outWritable)
{
    if (inScope == kAudioUnitScope_Global
        && (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing)) {
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                   void* outData)
{
    if (inScope == kAudioUnitScope_Global) {
        if (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing) {
            const UInt32 value = inID == kAudioUnitProperty_BypassEffect ? IsBypassEffect() : ProcessesInPlace();
            std::memcpy(outData, &value, sizeof value);
            return noErr;
        }
    }
    return AUBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                   const void* inData, UInt32 inDataSize)
{
    if (inScope == kAudioUnitScope_Global
        && (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing)) {
        if (inElement != 0)
            return kAudioUnitErr_InvalidElement;
        if (inDataSize < sizeof(UInt32))
            return kAudioUnitErr_InvalidPropertyValue;
        UInt32 value;
        std::memcpy(&value, inData, sizeof value);
        const bool on = value != 0;
        if (inID == kAudioUnitProperty_InPlaceProcessing) {
            SetProcessesInPlace(on);
            return noErr;
        }
        if (on != IsBypassEffect()) {
            // Back from bypass the kernels start afresh rather than from
            // whatever they held when bypass began.
            if (!on && IsInitialized())
                Reset(kAudioUnitScope_Global, 0);
            SetBypassEffect(on);
            PropertyChanged(kAudioUnitProperty_BypassEffect, inScope, inElement);
        }
        return noErr;
    }
    return AUBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

bool AUEffectBase::IsInputSilent(AudioUnitRenderActionFlags inActionFlags, UInt32 inFramesToProcess)
{
    bool silent = (inActionFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    if (!silent) {
        mSilenceTimerReset = true;
        return false;
    }
    // Latency and tail in frames: a silent input still has output to come
    // for that long after the last sound.
    const auto timeoutFrames = static_cast<UInt32>(GetSampleRate() * (GetLatency() + GetTailTime()));
    if (mSilenceTimerReset) {
        mSilentFramesLeft = timeoutFrames;
        mSilenceTimerReset = false;
    }
    if (mSilentFramesLeft > 0) {
        mSilentFramesLeft = inFramesToProcess <= mSilentFramesLeft ? mSilentFramesLeft - inFramesToProcess : 0;
        silent = false;
    }
    return silent;
}

bool AUEffectBase::ProcessKernels(bool silentInput, const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                  UInt32 startFrame, UInt32 frames)
{
    bool allSilent = true;
    const UInt32 channels = static_cast<UInt32>(mKernelList.size());
    const bool interleaved = inBuffer.mNumberBuffers == 1;
    const UInt32 stride = interleaved ? channels : 1;
    for (UInt32 channel = 0; channel < channels; ++channel) {
        AUKernelBase* kernel = mKernelList[channel].get();
        if (kernel == nullptr)
            continue;
        const UInt32 buffer = interleaved ? 0 : channel;
        const std::size_t offset = static_cast<std::size_t>(startFrame) * stride + (interleaved ? channel : 0);
        const auto* source = static_cast<const Float32*>(inBuffer.mBuffers[buffer].mData) + offset;
        auto* destination = static_cast<Float32*>(outBuffer.mBuffers[buffer].mData) + offset;
        bool silence = silentInput;
        kernel->Process(source, destination, frames, stride, silence);
        allSilent = allSilent && silence;
    }
    return allSilent;
}

OSStatus AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                          AudioBufferList& outBuffer, UInt32 inFramesToProcess)
{
    const bool silentInput = IsInputSilent(ioActionFlags, inFramesToProcess);
    if (ProcessKernels(silentInput, inBuffer, outBuffer, 0, inFramesToProcess))
        ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    else
        ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

OSStatus AUEffectBase::ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                             UInt32 inSliceFramesToProcess, UInt32)
{
    auto& context = *static_cast<SliceContext*>(inUserData);
    const bool silent = ProcessKernels(context.silentInput, GetInput(0)->GetBufferList(), GetOutput(0)->GetBufferList(),
                                       inStartFrameInBuffer, inSliceFramesToProcess);
    context.silentOutput = context.silentOutput && silent;
    return noErr;
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                              UInt32 inNumberFrames)
{
    AUInputElement* input = GetInput(0);
    AUOutputElement* output = GetOutput(0);
    OSStatus result = input->PullInput(ioActionFlags, inTimeStamp, 0, inNumberFrames);
    if (result != noErr)
        return result;
    if (ProcessesInPlace())
        output->SetBufferList(input->GetBufferList());

    if (IsBypassEffect()) {
        // The input goes out as it came, silence flag and all; changes the
        // host scheduled for this call are kept, not lost.
        if (!ProcessesInPlace())
            input->CopyBufferContentsTo(output->GetBufferList(), inNumberFrames);
        ApplyScheduledParameters(inNumberFrames);
        return noErr;
    }

    if (HasScheduledParameters()) {
        SliceContext context{IsInputSilent(ioActionFlags, inNumberFrames), true};
        result = ProcessForScheduledParams(inNumberFrames, &context);
        if (result != noErr)
            return result;
        if (context.silentOutput)
            ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        else
            ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
    } else {
        result = ProcessBufferLists(ioActionFlags, input->GetBufferList(), output->GetBufferList(), inNumberFrames);
        if (result != noErr)
            return result;
    }

    // Output marked silent is silent, whatever a kernel wrote, unless it was
    // written over the input itself.
    if ((ioActionFlags & kAudioUnitRenderAction_OutputIsSilence) != 0 && !ProcessesInPlace()) {
        const AudioBufferList& rendered = output->GetBufferList();
        const std::size_t bytes = inNumberFrames * output->BytesPerStreamFrame();
        for (UInt32 i = 0; i < rendered.mNumberBuffers; ++i)
            std::memset(rendered.mBuffers[i].mData, 0, bytes);
    }
    return noErr;
}

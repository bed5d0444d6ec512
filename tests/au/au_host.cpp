#include "au_host.h"

#include "loader/program_folder.h"

#include <cstring>

namespace autest {

const ComponentBundle* FindBundle(std::string* error)
{
    static ComponentBundle bundle;
    static std::string failure;
    static const bool loaded =
        LoadComponentBundle(ostrelline::loader::programFolder() + "OstrellineAU.component", bundle, failure);
    if (error != nullptr)
        *error = failure;
    return loaded ? &bundle : nullptr;
}

AudioStreamBasicDescription FloatFormat(double sampleRate, UInt32 channels, bool interleaved)
{
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked
                          | (interleaved ? 0u : static_cast<UInt32>(kAudioFormatFlagIsNonInterleaved));
    format.mBytesPerFrame = 4 * (interleaved ? channels : 1);
    format.mBytesPerPacket = format.mBytesPerFrame;
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}

Unit::Unit()
{
    const ComponentBundle* bundle = FindBundle();
    if (bundle == nullptr || OpenAComponentInstance(bundle->entry, bundle->description, &mUnit) != noErr)
        mUnit = nullptr;
}

Unit::~Unit()
{
    if (mUnit != nullptr)
        CloseComponent(mUnit);
}

OSStatus Unit::SetFormats(const AudioStreamBasicDescription& input, const AudioStreamBasicDescription& output)
{
    const OSStatus status = Set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, input);
    if (status != noErr)
        return status;
    return Set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, output);
}

OSStatus Unit::SetFormat(double sampleRate, UInt32 channels, bool interleaved)
{
    const AudioStreamBasicDescription format = FloatFormat(sampleRate, channels, interleaved);
    return SetFormats(format, format);
}

OSStatus Unit::SetParameter(AudioUnitParameterID id, float value)
{
    return AudioUnitSetParameter(mUnit, id, kAudioUnitScope_Global, 0, value, 0);
}

OSStatus Unit::SetParameters(const Parameters& values)
{
    for (AudioUnitParameterID id = 0; id < 4; ++id) {
        const OSStatus status = SetParameter(id, values[id]);
        if (status != noErr)
            return status;
    }
    return noErr;
}

float Unit::Parameter(AudioUnitParameterID id, AudioUnitScope scope)
{
    AudioUnitParameterValue value = -1.0f;
    if (AudioUnitGetParameter(mUnit, id, scope, 0, &value) != noErr)
        return -1.0f;
    return value;
}

CFPropertyListRef Unit::SaveState()
{
    CFPropertyListRef state = nullptr;
    if (Get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state) != noErr)
        return nullptr;
    return state;
}

OSStatus Unit::RestoreState(CFPropertyListRef state)
{
    return Set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state);
}

OSStatus Unit::Configure(double sampleRate, UInt32 channels, UInt32 maxFrames)
{
    AudioUnitUninitialize(mUnit);
    OSStatus result = SetFormat(sampleRate, channels, false);
    if (result == noErr)
        result = Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, maxFrames);
    if (result == noErr)
        result = Set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                     AURenderCallbackStruct{SupplyInput, this});
    if (result != noErr)
        return result;
    if (mOutputList.Capacity() < channels)
        mOutputList = AUBufferListHolder(channels);
    mOutputList.List().mNumberBuffers = channels;
    return AudioUnitInitialize(mUnit);
}

OSStatus Unit::SupplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                           AudioBufferList* data)
{
    const auto& self = *static_cast<Unit*>(refCon);
    for (UInt32 i = 0; i < data->mNumberBuffers && i < self.mInputs->size(); ++i)
        std::memcpy(data->mBuffers[i].mData, (*self.mInputs)[i], frames * sizeof(float));
    return noErr;
}

OSStatus Unit::RenderChannels(const std::vector<const float*>& inputs, const std::vector<float*>& outputs,
                              UInt32 frames)
{
    AudioBufferList& list = mOutputList.List();
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i)
        list.mBuffers[i] = AudioBuffer{1, static_cast<UInt32>(frames * sizeof(float)), outputs[i]};
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = mSampleTime;
    timeStamp.mFlags = 1; // sample time valid
    AudioUnitRenderActionFlags flags = 0;
    mInputs = &inputs;
    const OSStatus result = AudioUnitRender(mUnit, &flags, &timeStamp, 0, frames, &list);
    mInputs = nullptr;
    mSampleTime += frames;
    return result;
}

} // namespace autest

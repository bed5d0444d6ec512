#include "block.h"

#include "AUBufferList.h"
#include "AudioUnitHost.h"
#include "ComponentBundle.h"

namespace ship {
namespace {

// The host's input: the shared tone, one buffer per channel.
OSStatus supplyInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                     AudioBufferList* data)
{
    for (UInt32 b = 0; b < data->mNumberBuffers && b < 2; ++b) {
        const std::vector<float> tone = inputChannel(static_cast<int>(b));
        auto* samples = static_cast<float*>(data->mBuffers[b].mData);
        for (UInt32 i = 0; i < frames; ++i)
            samples[i] = tone[i];
    }
    return noErr;
}

std::string failed(const char* call, OSStatus status)
{
    return std::string(call) + " answered " + std::to_string(status);
}

} // namespace

std::string renderAudioUnit(const std::string& path)
{
    ComponentBundle bundle;
    std::string error;
    if (!LoadComponentBundle(path, bundle, error))
        return error;
    AudioUnit unit = nullptr;
    if (OSStatus status = OpenAComponentInstance(bundle.entry, bundle.description, &unit); status != noErr)
        return failed("open", status);

    AudioStreamBasicDescription format{};
    format.mSampleRate = kSampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    format.mBytesPerFrame = format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = 2;
    format.mBitsPerChannel = 32;
    const AURenderCallbackStruct callback{&supplyInput, nullptr};
    std::vector<float> outputs[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    AUBufferListHolder holder(2);
    AudioBufferList& list = holder.List();
    for (UInt32 b = 0; b < 2; ++b)
        list.mBuffers[b] = AudioBuffer{1, kFrames * sizeof(float), outputs[b].data()};
    AudioTimeStamp timeStamp{};
    timeStamp.mFlags = 1;
    AudioUnitRenderActionFlags flags = 0;

    OSStatus status = noErr;
    const char* step = "set the input format";
    if ((status = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                       sizeof format))
        == noErr) {
        step = "set the output format";
        status = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                      sizeof format);
    }
    if (status == noErr) {
        step = "set the render callback";
        status = AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                      sizeof callback);
    }
    if (status == noErr) {
        step = "initialize";
        status = AudioUnitInitialize(unit);
    }
    if (status == noErr) {
        step = "render";
        status = AudioUnitRender(unit, &flags, &timeStamp, 0, kFrames, &list);
    }
    CloseComponent(unit);
    return status == noErr ? checkOutput(outputs) : failed(step, status);
}

} // namespace ship

#include "au_unit.h"

#include <cstring>
#include <limits.h>
#include <unistd.h>

namespace reliability {

namespace {

std::string programFolder()
{
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return folder.substr(0, folder.find_last_of('/') + 1);
}

} // namespace

const ComponentBundle* auBundle(std::string* error)
{
    static ComponentBundle bundle;
    static std::string failure;
    static const bool loaded = LoadComponentBundle(programFolder() + "OstrellineAU.component", bundle, failure);
    if (error != nullptr)
        *error = failure;
    return loaded ? &bundle : nullptr;
}

AuUnit::AuUnit()
{
    const ComponentBundle* bundle = auBundle();
    if (bundle == nullptr || OpenAComponentInstance(bundle->entry, bundle->description, &unit_) != noErr)
        unit_ = nullptr;
}

AuUnit::~AuUnit()
{
    if (unit_ != nullptr)
        CloseComponent(unit_);
}

OSStatus AuUnit::configure(double sampleRate, UInt32 channels, UInt32 maxFrames)
{
    AudioUnitUninitialize(unit_);
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    format.mBytesPerPacket = sizeof(float);
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = sizeof(float);
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const OSStatus result = AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                                                     sizeof format);
        if (result != noErr)
            return result;
    }
    OSStatus result = AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                           0, &maxFrames, sizeof maxFrames);
    if (result != noErr)
        return result;
    const AURenderCallbackStruct callback{supplyInput, this};
    result = AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                  sizeof callback);
    if (result != noErr)
        return result;
    channels_ = channels;
    outputList_.assign(offsetof(AudioBufferList, mBuffers) + channels * sizeof(AudioBuffer), 0);
    return AudioUnitInitialize(unit_);
}

OSStatus AuUnit::setParameter(AudioUnitParameterID id, float value)
{
    return AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, value, 0);
}

float AuUnit::parameter(AudioUnitParameterID id)
{
    AudioUnitParameterValue value = -1.0f;
    AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &value);
    return value;
}

void AuUnit::setParameters(const float (&values)[4])
{
    for (AudioUnitParameterID id = 0; id < 4; ++id)
        setParameter(id, values[id]);
}

OSStatus AuUnit::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                             AudioBufferList* data)
{
    auto* self = static_cast<AuUnit*>(refCon);
    for (UInt32 i = 0; i < data->mNumberBuffers && i < self->inputs_->size(); ++i)
        std::memcpy(data->mBuffers[i].mData, (*self->inputs_)[i], frames * sizeof(float));
    return noErr;
}

OSStatus AuUnit::render(const std::vector<const float*>& inputs, const std::vector<float*>& outputs, UInt32 frames)
{
    auto* list = reinterpret_cast<AudioBufferList*>(outputList_.data());
    list->mNumberBuffers = channels_;
    for (UInt32 i = 0; i < channels_; ++i) {
        list->mBuffers[i].mNumberChannels = 1;
        list->mBuffers[i].mDataByteSize = frames * sizeof(float);
        list->mBuffers[i].mData = outputs[i];
    }
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = sampleTime_;
    timeStamp.mFlags = 1; // sample time valid
    AudioUnitRenderActionFlags flags = 0;
    inputs_ = &inputs;
    const OSStatus result = AudioUnitRender(unit_, &flags, &timeStamp, 0, frames, list);
    inputs_ = nullptr;
    sampleTime_ += frames;
    return result;
}

CFPropertyListRef AuUnit::save()
{
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size) != noErr)
        return nullptr;
    return state;
}

OSStatus AuUnit::restore(CFPropertyListRef state)
{
    return AudioUnitSetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state);
}

} // namespace reliability

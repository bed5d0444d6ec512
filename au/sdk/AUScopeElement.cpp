#include "AUScopeElement.h"

#include "AUBase.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

void AppendBigEndian32(std::vector<UInt8>& data, UInt32 value)
{
    const UInt8 bytes[4] = {static_cast<UInt8>(value >> 24), static_cast<UInt8>(value >> 16),
                            static_cast<UInt8>(value >> 8), static_cast<UInt8>(value)};
    data.insert(data.end(), bytes, bytes + 4);
}

UInt32 ReadBigEndian32(const UInt8* bytes)
{
    return (static_cast<UInt32>(bytes[0]) << 24) | (static_cast<UInt32>(bytes[1]) << 16)
           | (static_cast<UInt32>(bytes[2]) << 8) | static_cast<UInt32>(bytes[3]);
}

// ---- AUElement

AUElement::AUElement(AUBase* audioUnit) : mAudioUnit(audioUnit) {}

AUElement::~AUElement()
{
    if (mElementName != nullptr)
        CFRelease(mElementName);
}

void AUElement::UseIndexedParameters(int numberOfParameters)
{
    const UInt32 count = numberOfParameters > 0 ? static_cast<UInt32>(numberOfParameters) : 0;
    auto values = std::make_unique<std::atomic<AudioUnitParameterValue>[]>(count);
    for (UInt32 i = 0; i < count; ++i)
        values[i].store(0.0f, std::memory_order_relaxed);
    mParameters.clear();
    mIndexedParameters = std::move(values);
    mIndexedCount = count;
    mUseIndexedParameters = true;
}

UInt32 AUElement::GetNumberOfParameters() const
{
    return mUseIndexedParameters ? mIndexedCount : static_cast<UInt32>(mParameters.size());
}

bool AUElement::HasParameter(AudioUnitParameterID paramID) const
{
    if (mUseIndexedParameters)
        return paramID < mIndexedCount;
    return mParameters.find(paramID) != mParameters.end();
}

void AUElement::GetParameterList(AudioUnitParameterID* outList) const
{
    if (mUseIndexedParameters) {
        for (AudioUnitParameterID id = 0; id < mIndexedCount; ++id)
            std::memcpy(outList + id, &id, sizeof id);
        return;
    }
    for (const auto& entry : mParameters) {
        std::memcpy(outList, &entry.first, sizeof entry.first);
        ++outList;
    }
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID paramID) const
{
    if (mUseIndexedParameters) {
        if (paramID >= mIndexedCount)
            throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
        return mIndexedParameters[paramID].load(std::memory_order_relaxed);
    }
    const auto found = mParameters.find(paramID);
    if (found == mParameters.end())
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    return found->second.load(std::memory_order_relaxed);
}

void AUElement::SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value, bool okWhenInitialized)
{
    if (mUseIndexedParameters) {
        if (paramID >= mIndexedCount)
            throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
        mIndexedParameters[paramID].store(value, std::memory_order_relaxed);
        return;
    }
    const auto found = mParameters.find(paramID);
    if (found != mParameters.end()) {
        found->second.store(value, std::memory_order_relaxed);
        return;
    }
    // A new id after initialisation would be a parameter the render thread
    // might meet half-made; hosts expect such a set to pass quietly.
    if (mAudioUnit->IsInitialized() && !okWhenInitialized)
        return;
    mParameters.emplace(std::piecewise_construct, std::forward_as_tuple(paramID), std::forward_as_tuple(value));
}

void AUElement::SetName(CFStringRef name)
{
    if (name != nullptr)
        CFRetain(name);
    if (mElementName != nullptr)
        CFRelease(mElementName);
    mElementName = name;
}

void AUElement::SaveState(std::vector<UInt8>& data) const
{
    const UInt32 count = GetNumberOfParameters();
    AppendBigEndian32(data, count);
    auto appendOne = [&data](AudioUnitParameterID id, AudioUnitParameterValue value) {
        UInt32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        AppendBigEndian32(data, id);
        AppendBigEndian32(data, bits);
    };
    if (mUseIndexedParameters) {
        for (AudioUnitParameterID id = 0; id < mIndexedCount; ++id)
            appendOne(id, mIndexedParameters[id].load(std::memory_order_relaxed));
        return;
    }
    for (const auto& entry : mParameters)
        appendOne(entry.first, entry.second.load(std::memory_order_relaxed));
}

// ---- AUIOElement

AUIOElement::AUIOElement(AUBase* audioUnit)
    : AUElement(audioUnit), mStreamFormat(CanonicalFormat(kAUDefaultSampleRate, 2, false))
{}

AudioStreamBasicDescription AUIOElement::CanonicalFormat(Float64 sampleRate, UInt32 channels, bool interleaved)
{
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked
                          | (interleaved ? 0u : static_cast<UInt32>(kAudioFormatFlagIsNonInterleaved));
    const UInt32 bytes = sizeof(AudioUnitSampleType) * (interleaved ? channels : 1);
    format.mBytesPerPacket = bytes;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = bytes;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 8 * sizeof(AudioUnitSampleType);
    return format;
}

bool AUIOElement::IsCanonicalFormat(const AudioStreamBasicDescription& format)
{
    constexpr AudioFormatFlags kMustBeClear =
        kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsAlignedHigh;
    if (format.mFormatID != kAudioFormatLinearPCM || (format.mFormatFlags & kAudioFormatFlagIsFloat) == 0
        || (format.mFormatFlags & kAudioFormatFlagIsPacked) == 0 || (format.mFormatFlags & kMustBeClear) != 0)
        return false;
    if (!(std::isfinite(format.mSampleRate) && format.mSampleRate > 0.0))
        return false;
    if (format.mBitsPerChannel != 8 * sizeof(AudioUnitSampleType) || format.mFramesPerPacket != 1
        || format.mBytesPerPacket != format.mBytesPerFrame)
        return false;
    const bool interleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    const UInt64 expected =
        static_cast<UInt64>(sizeof(AudioUnitSampleType)) * (interleaved ? format.mChannelsPerFrame : 1u);
    return format.mBytesPerFrame == expected;
}

void AUIOElement::AllocateBuffer(UInt32 maxFrames)
{
    const UInt32 channels = NumberChannels();
    if (channels != 0 && maxFrames > SIZE_MAX / sizeof(AudioUnitSampleType) / channels)
        throw std::bad_alloc();
    std::vector<AudioUnitSampleType> storage(static_cast<std::size_t>(maxFrames) * channels);
    auto list = std::make_unique<AUBufferListHolder>(NumberChannelStreams());
    mStorage = std::move(storage);
    mOwnList = std::move(list);
    mAllocatedFrames = maxFrames;
    mCurrentList = &mOwnList->List();
}

void AUIOElement::DeallocateBuffer()
{
    mStorage = std::vector<AudioUnitSampleType>();
    mOwnList.reset();
    mAllocatedFrames = 0;
    mCurrentList = nullptr;
}

AudioBufferList& AUIOElement::PrepareBuffer(UInt32 frames)
{
    AudioBufferList& list = mOwnList->List();
    const UInt32 streams = NumberChannelStreams();
    const UInt32 perStream = ChannelsPerStream();
    list.mNumberBuffers = streams;
    for (UInt32 i = 0; i < streams; ++i) {
        AudioBuffer& buffer = list.mBuffers[i];
        buffer.mNumberChannels = perStream;
        buffer.mDataByteSize = static_cast<UInt32>(frames * BytesPerStreamFrame());
        buffer.mData = mStorage.data() + static_cast<std::size_t>(i) * mAllocatedFrames * perStream;
    }
    mCurrentList = &list;
    return list;
}

void AUIOElement::CopyBufferContentsTo(AudioBufferList& destination, UInt32 frames) const
{
    const AudioBufferList& source = *mCurrentList;
    const std::size_t bytes = frames * BytesPerStreamFrame();
    for (UInt32 i = 0; i < source.mNumberBuffers && i < destination.mNumberBuffers; ++i) {
        if (source.mBuffers[i].mData != destination.mBuffers[i].mData)
            std::memmove(destination.mBuffers[i].mData, source.mBuffers[i].mData, bytes);
    }
}

// ---- AUInputElement

AUInputElement::AUInputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}

void AUInputElement::SetInputCallback(AURenderCallback proc, void* refCon)
{
    mCallback.inputProc = proc;
    mCallback.inputProcRefCon = refCon;
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                                   AudioUnitElement inElement, UInt32 frames)
{
    if (!IsCallbackSet())
        return kAudioUnitErr_NoConnection;
    AudioBufferList& list = PrepareBuffer(frames);
    const OSStatus result =
        mCallback.inputProc(mCallback.inputProcRefCon, &ioActionFlags, &inTimeStamp, inElement, frames, &list);
    if (result != noErr)
        return result;
    const std::size_t bytes = frames * BytesPerStreamFrame();
    if (list.mNumberBuffers != NumberChannelStreams())
        return paramErr;
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i) {
        if (list.mBuffers[i].mData == nullptr || list.mBuffers[i].mDataByteSize < bytes)
            return paramErr;
    }
    return noErr;
}

// ---- AUOutputElement

AUOutputElement::AUOutputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}

// ---- AUScope

void AUScope::Initialize(AUBase* audioUnit, AudioUnitScope scope, UInt32 numberOfElements)
{
    mAudioUnit = audioUnit;
    mScope = scope;
    SetNumberOfElements(numberOfElements);
}

void AUScope::SetNumberOfElements(UInt32 numberOfElements)
{
    while (mElements.size() > numberOfElements)
        mElements.pop_back();
    mElements.reserve(numberOfElements);
    while (mElements.size() < numberOfElements) {
        const auto index = static_cast<AudioUnitElement>(mElements.size());
        mElements.emplace_back(mAudioUnit->CreateElement(mScope, index));
    }
}

AUElement* AUScope::GetElement(UInt32 index) const
{
    return index < mElements.size() ? mElements[index].get() : nullptr;
}

AUElement* AUScope::SafeGetElement(UInt32 index) const
{
    AUElement* element = GetElement(index);
    if (element == nullptr)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    return element;
}

AUIOElement* AUScope::GetIOElement(UInt32 index) const
{
    auto* element = dynamic_cast<AUIOElement*>(GetElement(index));
    if (element == nullptr)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    return element;
}

void AUScope::SaveState(std::vector<UInt8>& data) const
{
    for (std::size_t index = 0; index < mElements.size(); ++index) {
        const AUElement& element = *mElements[index];
        if (element.GetNumberOfParameters() == 0)
            continue;
        AppendBigEndian32(data, mScope);
        AppendBigEndian32(data, static_cast<UInt32>(index));
        element.SaveState(data);
    }
}

bool AUScope::HasElementWithName() const
{
    for (const auto& element : mElements) {
        if (element->HasName())
            return true;
    }
    return false;
}

// Scopes and their elements: the parameter store of every element, and the
// stream format, buffers and (for inputs) the host's render callback of the
// input and output busses.
#pragma once

#include "AUBufferList.h"
#include "AudioUnitInterface.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

class AUBase;

// What a newly made bus and unit start with, until the host says otherwise.
inline constexpr Float64 kAUDefaultSampleRate = 44100.0;
inline constexpr UInt32 kAUDefaultMaxFramesPerSlice = 1156;

class AUElement {
public:
    explicit AUElement(AUBase* audioUnit);
    virtual ~AUElement();
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    AUBase* GetAudioUnit() const { return mAudioUnit; }

    // Parameters. Indexed elements keep ids 0..n-1 in an array, all 0 at first;
    // the others keep whatever ids the unit or the host sets, in id order.
    // Values are stored and read whole, with no range check, so a host thread
    // may set one while the render thread reads it.
    void UseIndexedParameters(int numberOfParameters);
    bool UsesIndexedParameters() const { return mUseIndexedParameters; }
    UInt32 GetNumberOfParameters() const;
    bool HasParameter(AudioUnitParameterID paramID) const;
    // Writes GetNumberOfParameters() ids, in id order.
    void GetParameterList(AudioUnitParameterID* outList) const;
    // Throws kAudioUnitErr_InvalidParameter for an id the element does not hold.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID) const;
    // An indexed element refuses an id beyond its count (throws
    // kAudioUnitErr_InvalidParameter). Any other element creates a new id only
    // while the unit is uninitialised (or when okWhenInitialized) and ignores
    // it otherwise, as hosts rely on.
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value, bool okWhenInitialized = false);

    // The element's name, retained; none at first.
    bool HasName() const { return mElementName != nullptr; }
    CFStringRef GetName() const { return mElementName; }
    void SetName(CFStringRef name);

    // Appends the parameter count, then each id and value bit pattern, all
    // big-endian.
    void SaveState(std::vector<UInt8>& data) const;

protected:
    AUBase* mAudioUnit;

private:
    bool mUseIndexedParameters = false;
    UInt32 mIndexedCount = 0;
    std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> mIndexedParameters;
    std::map<AudioUnitParameterID, std::atomic<AudioUnitParameterValue>> mParameters;
    CFStringRef mElementName = nullptr;
};

// A bus: its stream format and the unit's own buffers for it.
class AUIOElement : public AUElement {
public:
    explicit AUIOElement(AUBase* audioUnit);

    // 32-bit native float, packed, interleaved or one buffer per channel.
    static AudioStreamBasicDescription CanonicalFormat(Float64 sampleRate, UInt32 channels, bool interleaved);
    // 32-bit native float, packed, with consistent byte counts, any channel
    // count, a finite positive sample rate.
    static bool IsCanonicalFormat(const AudioStreamBasicDescription& format);

    const AudioStreamBasicDescription& GetStreamFormat() const { return mStreamFormat; }
    void SetStreamFormat(const AudioStreamBasicDescription& format) { mStreamFormat = format; }

    UInt32 NumberChannels() const { return mStreamFormat.mChannelsPerFrame; }
    bool IsInterleaved() const { return (mStreamFormat.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0; }
    // Buffers per buffer list: one when interleaved, one per channel otherwise.
    UInt32 NumberChannelStreams() const { return IsInterleaved() ? 1 : NumberChannels(); }
    UInt32 ChannelsPerStream() const { return IsInterleaved() ? NumberChannels() : 1; }
    // Bytes of one frame in one buffer.
    std::size_t BytesPerStreamFrame() const { return sizeof(AudioUnitSampleType) * ChannelsPerStream(); }

    // Room for maxFrames frames of the current format; throws std::bad_alloc.
    void AllocateBuffer(UInt32 maxFrames);
    void DeallocateBuffer();

    // Points the list the unit renders with at its own buffers, sized for
    // frames, and returns it.
    AudioBufferList& PrepareBuffer(UInt32 frames);
    // Renders into someone else's buffers instead (the host's, or the input's
    // when processing in place) until the next PrepareBuffer.
    void SetBufferList(AudioBufferList& list) { mCurrentList = &list; }
    AudioBufferList& GetBufferList() const { return *mCurrentList; }
    // Copies frames of each buffer of the current list into destination's
    // buffers (which may be the same memory).
    void CopyBufferContentsTo(AudioBufferList& destination, UInt32 frames) const;

private:
    AudioStreamBasicDescription mStreamFormat;
    std::vector<AudioUnitSampleType> mStorage;
    UInt32 mAllocatedFrames = 0;
    std::unique_ptr<AUBufferListHolder> mOwnList;
    AudioBufferList* mCurrentList = nullptr;
};

class AUInputElement : public AUIOElement {
public:
    explicit AUInputElement(AUBase* audioUnit);

    void SetInputCallback(AURenderCallback proc, void* refCon);
    bool IsCallbackSet() const { return mCallback.inputProc != nullptr; }

    // Asks the host's callback for frames of input in this element's format,
    // offering the unit's own buffers. The callback may point the list at
    // buffers of its own instead; a list it leaves unusable (other buffer
    // count, a null buffer, too few bytes) is refused with paramErr.
    OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       AudioUnitElement inElement, UInt32 frames);

private:
    AURenderCallbackStruct mCallback{nullptr, nullptr};
};

class AUOutputElement : public AUIOElement {
public:
    explicit AUOutputElement(AUBase* audioUnit);
};

class AUScope {
public:
    AUScope() = default;
    AUScope(const AUScope&) = delete;
    AUScope& operator=(const AUScope&) = delete;

    void Initialize(AUBase* audioUnit, AudioUnitScope scope, UInt32 numberOfElements);
    AudioUnitScope GetScope() const { return mScope; }

    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(mElements.size()); }
    void SetNumberOfElements(UInt32 numberOfElements);
    // Null when the scope has no such element.
    AUElement* GetElement(UInt32 index) const;
    // Throws kAudioUnitErr_InvalidElement when the scope has no such element.
    AUElement* SafeGetElement(UInt32 index) const;
    // Throws kAudioUnitErr_InvalidElement unless the element is a bus.
    AUIOElement* GetIOElement(UInt32 index) const;

    // Appends one record per element that has parameters, in element order.
    void SaveState(std::vector<UInt8>& data) const;
    bool HasElementWithName() const;

private:
    AUBase* mAudioUnit = nullptr;
    AudioUnitScope mScope = kAudioUnitScope_Global;
    std::vector<std::unique_ptr<AUElement>> mElements;
};

// Big-endian words of the saved "data" record.
void AppendBigEndian32(std::vector<UInt8>& data, UInt32 value);
UInt32 ReadBigEndian32(const UInt8* bytes);

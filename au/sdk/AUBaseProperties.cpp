// The property machinery: each property's info, get and set with its checks
// and codes, and the listeners told of changes.
#include "AUBase.h"

#include <cstring>

namespace {

template <typename T>
T ReadValue(const void* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

template <typename T>
void WriteValue(void* data, const T& value)
{
    std::memcpy(data, &value, sizeof value);
}

} // namespace

// ---- Property listeners

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc, void* inRefCon)
{
    if (inProc == nullptr)
        return paramErr;
    mPropertyListeners.push_back(PropertyListener{inID, inProc, inRefCon});
    return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc, void* inRefCon,
                                        bool refConSpecified)
{
    for (std::size_t i = mPropertyListeners.size(); i-- > 0;) {
        const PropertyListener& listener = mPropertyListeners[i];
        if (listener.propertyID == inID && listener.proc == inProc && (!refConSpecified || listener.refCon == inRefCon))
            mPropertyListeners.erase(mPropertyListeners.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return noErr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement)
{
    // By index: a listener may remove itself while it is told.
    for (std::size_t i = 0; i < mPropertyListeners.size(); ++i) {
        const PropertyListener listener = mPropertyListeners[i];
        if (listener.propertyID == inID)
            listener.proc(listener.refCon, GetComponentInstance(), inID, inScope, inElement);
    }
}

// ---- Properties

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                         UInt32& outDataSize, Boolean& outWritable)
{
    bool validateElement = true;
    OSStatus result = noErr;
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        break;
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat:
        if (inScope != kAudioUnitScope_Global && inScope != kAudioUnitScope_Input && inScope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        if (inScope != kAudioUnitScope_Global)
            GetScope(inScope).GetIOElement(inElement);
        outDataSize = inID == kAudioUnitProperty_SampleRate ? sizeof(Float64) : sizeof(AudioStreamBasicDescription);
        outWritable = inScope != kAudioUnitScope_Global && StreamFormatWritable(inScope, inElement);
        break;
    case kAudioUnitProperty_ParameterList: {
        UInt32 count = 0;
        result = GetParameterList(inScope, nullptr, count);
        outDataSize = count * sizeof(AudioUnitParameterID);
        outWritable = false;
        validateElement = false;
        break;
    }
    case kAudioUnitProperty_ParameterInfo:
        // The element is the parameter id; the unit's GetParameterInfo judges both.
        outDataSize = sizeof(AudioUnitParameterInfo);
        outWritable = false;
        validateElement = false;
        break;
    case kAudioUnitProperty_ParameterValueStrings:
        result = GetParameterValueStrings(inScope, inElement, nullptr);
        outDataSize = sizeof(CFArrayRef);
        outWritable = false;
        validateElement = false;
        break;
    case kAudioUnitProperty_ElementCount:
        GetScope(inScope);
        outDataSize = sizeof(UInt32);
        outWritable = false;
        validateElement = false;
        break;
    case kAudioUnitProperty_Latency:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(Float64);
        outWritable = false;
        break;
    case kAudioUnitProperty_TailTime:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (!SupportsTail())
            return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(Float64);
        outWritable = false;
        break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        break;
    case kAudioUnitProperty_SetRenderCallback:
        if (inScope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        break;
    case kAudioUnitProperty_ElementName:
        outDataSize = sizeof(CFStringRef);
        outWritable = true;
        break;
    case kAudioUnitProperty_PresentPreset:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(AUPreset);
        outWritable = true;
        break;
    default:
        result = GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
        break;
    }
    if (result == noErr && validateElement && GetElement(inScope, inElement) == nullptr)
        result = kAudioUnitErr_InvalidElement;
    return result;
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     void* outData)
{
    switch (inID) {
    case kAudioUnitProperty_ClassInfo: {
        CFPropertyListRef state = nullptr;
        const OSStatus result = SaveState(&state);
        if (result == noErr)
            WriteValue(outData, state);
        return result;
    }
    case kAudioUnitProperty_SampleRate:
        WriteValue(outData, GetStreamFormat(inScope, inElement).mSampleRate);
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        WriteValue(outData, GetStreamFormat(inScope, inElement));
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        UInt32 count = 0;
        return GetParameterList(inScope, static_cast<AudioUnitParameterID*>(outData), count);
    }
    case kAudioUnitProperty_ParameterInfo:
        return GetParameterInfo(inScope, inElement, *static_cast<AudioUnitParameterInfo*>(outData));
    case kAudioUnitProperty_ParameterValueStrings:
        return GetParameterValueStrings(inScope, inElement, static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_ElementCount:
        WriteValue(outData, GetScope(inScope).GetNumberOfElements());
        return noErr;
    case kAudioUnitProperty_Latency:
        WriteValue(outData, GetLatency());
        return noErr;
    case kAudioUnitProperty_TailTime:
        WriteValue(outData, GetTailTime());
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        WriteValue(outData, mMaxFramesPerSlice);
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        // Write-only: a host sets its callback and never reads it back.
        return kAudioUnitErr_InvalidProperty;
    case kAudioUnitProperty_ElementName: {
        const AUElement* element = SafeGetElement(inScope, inElement);
        if (!element->HasName())
            return kAudioUnitErr_InvalidPropertyValue;
        WriteValue(outData, static_cast<CFStringRef>(CFRetain(element->GetName())));
        return noErr;
    }
    case kAudioUnitProperty_PresentPreset: {
        CFRetain(mCurrentPreset.presetName);
        WriteValue(outData, mCurrentPreset);
        return noErr;
    }
    default:
        return GetProperty(inID, inScope, inElement, outData);
    }
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     const void* inData, UInt32 inDataSize)
{
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (inElement != 0)
            return kAudioUnitErr_InvalidElement;
        if (inDataSize != sizeof(CFPropertyListRef))
            return kAudioUnitErr_InvalidPropertyValue;
        return RestoreState(ReadValue<CFPropertyListRef>(inData));

    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
        if (inScope != kAudioUnitScope_Input && inScope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        const AUIOElement* element = GetScope(inScope).GetIOElement(inElement);
        AudioStreamBasicDescription newFormat = element->GetStreamFormat();
        if (inID == kAudioUnitProperty_SampleRate) {
            if (inDataSize != sizeof(Float64))
                return kAudioUnitErr_InvalidPropertyValue;
            newFormat.mSampleRate = ReadValue<Float64>(inData);
        } else {
            if (inDataSize < sizeof(AudioStreamBasicDescription))
                return kAudioUnitErr_FormatNotSupported;
            newFormat = ReadValue<AudioStreamBasicDescription>(inData);
        }
        if (!ValidFormat(inScope, inElement, newFormat) || newFormat.mChannelsPerFrame > mMaxChannelsPerBusLimit)
            return kAudioUnitErr_FormatNotSupported;
        const AudioStreamBasicDescription oldFormat = element->GetStreamFormat();
        if (std::memcmp(&oldFormat, &newFormat, sizeof newFormat) == 0)
            return noErr;
        if (!StreamFormatWritable(inScope, inElement))
            return kAudioUnitErr_PropertyNotWritable;
        const OSStatus result = ChangeStreamFormat(inScope, inElement, oldFormat, newFormat);
        if (result == noErr)
            PropertyChanged(kAudioUnitProperty_StreamFormat, inScope, inElement);
        return result;
    }

    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (inElement != 0)
            return kAudioUnitErr_InvalidElement;
        if (inDataSize != sizeof(UInt32))
            return kAudioUnitErr_InvalidPropertyValue;
        const UInt32 frames = ReadValue<UInt32>(inData);
        if (frames == 0 || frames > mMaxFramesPerSliceLimit)
            return kAudioUnitErr_InvalidPropertyValue;
        if (frames == mMaxFramesPerSlice)
            return noErr;
        // The buffers were made for the old size.
        if (IsInitialized())
            return kAudioUnitErr_Initialized;
        mMaxFramesPerSlice = frames;
        PropertyChanged(kAudioUnitProperty_MaximumFramesPerSlice, inScope, inElement);
        return noErr;
    }

    case kAudioUnitProperty_SetRenderCallback: {
        if (inScope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        AUInputElement* input = GetInput(inElement);
        if (inDataSize != sizeof(AURenderCallbackStruct))
            return kAudioUnitErr_InvalidPropertyValue;
        const auto callback = ReadValue<AURenderCallbackStruct>(inData);
        input->SetInputCallback(callback.inputProc, callback.inputProcRefCon);
        return noErr;
    }

    case kAudioUnitProperty_ElementName: {
        AUElement* element = SafeGetElement(inScope, inElement);
        if (inDataSize != sizeof(CFStringRef))
            return kAudioUnitErr_InvalidPropertyValue;
        const auto name = ReadValue<CFStringRef>(inData);
        if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID())
            return kAudioUnitErr_InvalidPropertyValue;
        element->SetName(name);
        PropertyChanged(kAudioUnitProperty_ElementName, inScope, inElement);
        return noErr;
    }

    case kAudioUnitProperty_PresentPreset: {
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (inElement != 0)
            return kAudioUnitErr_InvalidElement;
        if (inDataSize != sizeof(AUPreset))
            return kAudioUnitErr_InvalidPropertyValue;
        const auto preset = ReadValue<AUPreset>(inData);
        // No factory presets: only a user preset, named, can be made present.
        if (preset.presetNumber >= 0 || preset.presetName == nullptr
            || CFGetTypeID(preset.presetName) != CFStringGetTypeID())
            return kAudioUnitErr_InvalidPropertyValue;
        SetPresentPreset(preset.presetNumber, preset.presetName);
        return noErr;
    }

    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_ElementCount:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
        GetScope(inScope);
        return kAudioUnitErr_PropertyNotWritable;

    default:
        return SetProperty(inID, inScope, inElement, inData, inDataSize);
    }
}

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&, Boolean&)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32)
{
    return kAudioUnitErr_InvalidProperty;
}

void AUBase::SetPresentPreset(SInt32 number, CFStringRef name)
{
    CFRetain(name);
    CFRelease(mCurrentPreset.presetName);
    mCurrentPreset = AUPreset{number, name};
    PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
}

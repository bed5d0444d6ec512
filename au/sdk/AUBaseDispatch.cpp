// The dispatcher: a Component Manager request record turned into a call of
// the base's operations, with the host-side rules of each selector.
#include "AUBase.h"

#include <cstring>
#include <memory>

namespace {

// A value cut short cannot carry its reference to the host, which could
// never release it: the object the property made or retained for it goes.
void ReleaseUndelivered(AudioUnitPropertyID id, const void* value)
{
    CFTypeRef object = nullptr;
    if (id == kAudioUnitProperty_ClassInfo || id == kAudioUnitProperty_ElementName) {
        std::memcpy(&object, value, sizeof object);
    } else if (id == kAudioUnitProperty_PresentPreset) {
        AUPreset preset;
        std::memcpy(&preset, value, sizeof preset);
        object = preset.presetName;
    }
    if (object != nullptr)
        CFRelease(object);
}

// A get: a null buffer asks for the size, a zero size is refused, and a buffer
// smaller than the property gets as much of it as fits.
OSStatus GetPropertyRequest(AUBase& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                            void* outData, UInt32& ioDataSize)
{
    UInt32 actualSize = 0;
    Boolean writable = false;
    if (outData == nullptr) {
        const OSStatus result = unit.DispatchGetPropertyInfo(id, scope, element, actualSize, writable);
        ioDataSize = result == noErr ? actualSize : 0;
        return result;
    }
    const UInt32 clientSize = ioDataSize;
    if (clientSize == 0)
        return paramErr;
    OSStatus result = unit.DispatchGetPropertyInfo(id, scope, element, actualSize, writable);
    if (result != noErr) {
        ioDataSize = 0;
        return result;
    }
    std::unique_ptr<char[]> whole;
    void* destination = outData;
    if (clientSize < actualSize) {
        whole = std::make_unique<char[]>(actualSize);
        destination = whole.get();
    }
    result = unit.DispatchGetProperty(id, scope, element, destination);
    if (result != noErr) {
        ioDataSize = 0;
        return result;
    }
    if (whole) {
        std::memcpy(outData, whole.get(), clientSize);
        ReleaseUndelivered(id, whole.get());
    } else {
        ioDataSize = actualSize;
    }
    return noErr;
}

} // namespace

ComponentResult AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This)
{
    if (This == nullptr)
        return badComponentInstance;

    switch (params->what) {
    case kAudioUnitInitializeSelect:
        return This->DoInitialize();

    case kAudioUnitUninitializeSelect:
        This->DoCleanup();
        return noErr;

    case kAudioUnitGetPropertyInfoSelect: {
        const ComponentRequestArguments a(*params, 5);
        auto* outDataSize = a.Pointer<UInt32*>(3);
        auto* outWritable = a.Pointer<Boolean*>(4);
        // Written first, so a refusal of any kind leaves a defined answer.
        if (outDataSize != nullptr)
            *outDataSize = 0;
        if (outWritable != nullptr)
            *outWritable = false;
        UInt32 dataSize = 0;
        Boolean writable = false;
        const OSStatus result =
            This->DispatchGetPropertyInfo(a.Number(0), a.Number(1), a.Number(2), dataSize, writable);
        if (result == noErr && outDataSize != nullptr)
            *outDataSize = dataSize;
        if (result == noErr && outWritable != nullptr)
            *outWritable = writable;
        return result;
    }

    case kAudioUnitGetPropertySelect: {
        const ComponentRequestArguments a(*params, 5);
        const AudioUnitPropertyID id = a.Number(0);
        const AudioUnitScope scope = a.Number(1);
        const AudioUnitElement element = a.Number(2);
        void* outData = a.Pointer<void*>(3);
        auto* ioDataSize = a.Pointer<UInt32*>(4);
        if (ioDataSize == nullptr)
            return paramErr;
        try {
            return GetPropertyRequest(*This, id, scope, element, outData, *ioDataSize);
        } catch (...) {
            *ioDataSize = 0;
            throw;
        }
    }

    case kAudioUnitSetPropertySelect: {
        const ComponentRequestArguments a(*params, 5);
        const void* inData = a.Pointer<const void*>(3);
        const UInt32 inDataSize = a.Number(4);
        if (inData != nullptr && inDataSize != 0)
            return This->DispatchSetProperty(a.Number(0), a.Number(1), a.Number(2), inData, inDataSize);
        if (inData == nullptr && inDataSize == 0)
            return kAudioUnitErr_InvalidProperty; // no property here can be removed
        return paramErr;
    }

    case kAudioUnitGetParameterSelect: {
        const ComponentRequestArguments a(*params, 4);
        auto* outValue = a.Pointer<AudioUnitParameterValue*>(3);
        if (outValue == nullptr)
            return paramErr;
        AudioUnitParameterValue value = 0.0f;
        const OSStatus result = This->GetParameter(a.Number(0), a.Number(1), a.Number(2), value);
        if (result == noErr)
            *outValue = value;
        return result;
    }

    case kAudioUnitSetParameterSelect: {
        const ComponentRequestArguments a(*params, 5);
        return This->SetParameter(a.Number(0), a.Number(1), a.Number(2), a.Float(3), a.Number(4));
    }

    case kAudioUnitResetSelect: {
        const ComponentRequestArguments a(*params, 2);
        return This->DoReset(a.Number(0), a.Number(1));
    }

    case kAudioUnitAddPropertyListenerSelect: {
        const ComponentRequestArguments a(*params, 3);
        return This->AddPropertyListener(a.Number(0), a.Pointer<AudioUnitPropertyListenerProc>(1), a.Pointer<void*>(2));
    }

    case kAudioUnitRemovePropertyListenerSelect: {
        const ComponentRequestArguments a(*params, 2);
        return This->RemovePropertyListener(a.Number(0), a.Pointer<AudioUnitPropertyListenerProc>(1), nullptr, false);
    }

    case kAudioUnitRemovePropertyListenerWithUserDataSelect: {
        const ComponentRequestArguments a(*params, 3);
        return This->RemovePropertyListener(a.Number(0), a.Pointer<AudioUnitPropertyListenerProc>(1),
                                            a.Pointer<void*>(2), true);
    }

    case kAudioUnitRenderSelect: {
        const ComponentRequestArguments a(*params, 5);
        auto* ioActionFlags = a.Pointer<AudioUnitRenderActionFlags*>(0);
        const auto* inTimeStamp = a.Pointer<const AudioTimeStamp*>(1);
        auto* ioData = a.Pointer<AudioBufferList*>(4);
        if (ioActionFlags == nullptr || inTimeStamp == nullptr || ioData == nullptr)
            return paramErr;
        return This->DoRender(*ioActionFlags, *inTimeStamp, a.Number(2), a.Number(3), *ioData);
    }

    case kAudioUnitScheduleParametersSelect: {
        const ComponentRequestArguments a(*params, 2);
        return This->ScheduleParameter(a.Pointer<const AudioUnitParameterEvent*>(0), a.Number(1));
    }

    case kComponentCanDoSelect: {
        const ComponentRequestArguments a(*params, 1);
        switch (a.Selector(0)) {
        case kAudioUnitInitializeSelect:
        case kAudioUnitUninitializeSelect:
        case kAudioUnitGetPropertyInfoSelect:
        case kAudioUnitGetPropertySelect:
        case kAudioUnitSetPropertySelect:
        case kAudioUnitGetParameterSelect:
        case kAudioUnitSetParameterSelect:
        case kAudioUnitResetSelect:
        case kAudioUnitAddPropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerSelect:
        case kAudioUnitRenderSelect:
        case kAudioUnitScheduleParametersSelect:
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            return 1;
        default:
            return ComponentBase::ComponentEntryDispatch(params, This);
        }
    }

    default:
        return ComponentBase::ComponentEntryDispatch(params, This);
    }
}

#include "AUBase.h"

#include <cstring>
#include <memory>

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

[[noreturn]] void Fail(OSStatus status)
{
    throw status;
}

} // namespace

// ---- Construction and lifecycle

AUBase::AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
               UInt32 numGroupElements)
    : ComponentBase(inInstance),
      mInitNumInputEls(numInputElements),
      mInitNumOutputEls(numOutputElements),
      mInitNumGroupEls(numGroupElements),
      mCurrentPreset{-1, CFSTR("Untitled")}
{
    for (AudioUnitScope scope = 0; scope < kNumScopes; ++scope)
        mScopes[scope].Initialize(this, scope, 0);
    mScheduledChanges.reserve(kMaxScheduledChanges);
}

AUBase::~AUBase()
{
    CFRelease(mCurrentPreset.presetName);
}

void AUBase::PostConstructor()
{
    CreateElements();
}

void AUBase::PreDestructor()
{
    DoCleanup();
}

void AUBase::CreateElements()
{
    if (mElementsCreated)
        return;
    mScopes[kAudioUnitScope_Global].SetNumberOfElements(1);
    mScopes[kAudioUnitScope_Input].SetNumberOfElements(mInitNumInputEls);
    mScopes[kAudioUnitScope_Output].SetNumberOfElements(mInitNumOutputEls);
    mScopes[kAudioUnitScope_Group].SetNumberOfElements(mInitNumGroupEls);
    mElementsCreated = true;
}

AUElement* AUBase::CreateElement(AudioUnitScope scope, AudioUnitElement)
{
    switch (scope) {
    case kAudioUnitScope_Input:
        return new AUInputElement(this);
    case kAudioUnitScope_Output:
        return new AUOutputElement(this);
    default:
        return new AUElement(this);
    }
}

OSStatus AUBase::DoInitialize()
{
    if (mInitialized)
        return noErr;
    const OSStatus result = Initialize();
    if (result != noErr)
        return result;
    try {
        for (AUScope* scope : {&Inputs(), &Outputs()}) {
            for (UInt32 i = 0; i < scope->GetNumberOfElements(); ++i)
                scope->GetIOElement(i)->AllocateBuffer(mMaxFramesPerSlice);
        }
    } catch (...) {
        Cleanup();
        throw;
    }
    mInitialized = true;
    return noErr;
}

void AUBase::DoCleanup()
{
    if (!mInitialized)
        return;
    Cleanup();
    for (AUScope* scope : {&Inputs(), &Outputs()}) {
        for (UInt32 i = 0; i < scope->GetNumberOfElements(); ++i)
            scope->GetIOElement(i)->DeallocateBuffer();
    }
    mInitialized = false;
}

OSStatus AUBase::Initialize()
{
    return noErr;
}

void AUBase::Cleanup() {}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement)
{
    return noErr;
}

// ---- Scopes and elements

AUScope& AUBase::GetScope(AudioUnitScope inScope)
{
    if (inScope >= kNumScopes)
        Fail(kAudioUnitErr_InvalidScope);
    return mScopes[inScope];
}

AUInputElement* AUBase::GetInput(AudioUnitElement inElement)
{
    auto* input = dynamic_cast<AUInputElement*>(Inputs().GetIOElement(inElement));
    if (input == nullptr)
        Fail(kAudioUnitErr_InvalidElement);
    return input;
}

AUOutputElement* AUBase::GetOutput(AudioUnitElement inElement)
{
    auto* output = dynamic_cast<AUOutputElement*>(Outputs().GetIOElement(inElement));
    if (output == nullptr)
        Fail(kAudioUnitErr_InvalidElement);
    return output;
}

AUElement* AUBase::GetElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    return GetScope(inScope).GetElement(inElement);
}

AUElement* AUBase::SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    return GetScope(inScope).SafeGetElement(inElement);
}

// ---- Streams

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const AudioStreamBasicDescription& inNewFormat)
{
    return AUIOElement::IsCanonicalFormat(inNewFormat);
}

bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    return !IsInitialized();
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                    const AudioStreamBasicDescription&,
                                    const AudioStreamBasicDescription& inNewFormat)
{
    GetScope(inScope).GetIOElement(inElement)->SetStreamFormat(inNewFormat);
    return noErr;
}

const AudioStreamBasicDescription& AUBase::GetStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement)
{
    switch (inScope) {
    case kAudioUnitScope_Global:
        if (inElement != 0)
            Fail(kAudioUnitErr_InvalidElement);
        return Outputs().GetIOElement(0)->GetStreamFormat();
    case kAudioUnitScope_Input:
    case kAudioUnitScope_Output:
        return GetScope(inScope).GetIOElement(inElement)->GetStreamFormat();
    default:
        Fail(kAudioUnitErr_InvalidScope);
    }
}

// ---- Parameters

OSStatus AUBase::GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList,
                                  UInt32& outNumParameters)
{
    const AUScope& scope = GetScope(inScope);
    const AUElement* most = nullptr;
    for (UInt32 i = 0; i < scope.GetNumberOfElements(); ++i) {
        const AUElement* element = scope.GetElement(i);
        if (most == nullptr || element->GetNumberOfParameters() > most->GetNumberOfParameters())
            most = element;
    }
    outNumParameters = most != nullptr ? most->GetNumberOfParameters() : 0;
    if (most != nullptr && outParameterList != nullptr)
        most->GetParameterList(outParameterList);
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&)
{
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                              AudioUnitParameterValue& outValue)
{
    outValue = SafeGetElement(inScope, inElement)->GetParameter(inID);
    return noErr;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                              AudioUnitParameterValue inValue, UInt32)
{
    SafeGetElement(inScope, inElement)->SetParameter(inID, inValue);
    return noErr;
}

void AUBase::FillInParameterName(AudioUnitParameterInfo& ioInfo, CFStringRef inName, bool inShouldRelease)
{
    ioInfo.cfNameString = inName;
    ioInfo.flags |= kAudioUnitParameterFlag_HasCFNameString;
    if (inShouldRelease) {
        CFRetain(inName);
        ioInfo.flags |= kAudioUnitParameterFlag_CFNameRelease;
    }
    // The name field alone: the record's next fields are not ours to touch.
    CFStringGetCString(inName, ioInfo.name, sizeof ioInfo.name, kCFStringEncodingUTF8);
}

Float64 AUBase::GetLatency()
{
    return 0.0;
}

Float64 AUBase::GetTailTime()
{
    return 0.0;
}

bool AUBase::SupportsTail()
{
    return false;
}

// ---- Property listeners

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                     void* inRefCon)
{
    if (inProc == nullptr)
        return paramErr;
    mPropertyListeners.push_back(PropertyListener{inID, inProc, inRefCon});
    return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                        void* inRefCon, bool refConSpecified)
{
    for (std::size_t i = mPropertyListeners.size(); i-- > 0;) {
        const PropertyListener& listener = mPropertyListeners[i];
        if (listener.propertyID == inID && listener.proc == inProc
            && (!refConSpecified || listener.refCon == inRefCon))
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

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, UInt32& outDataSize,
                                         Boolean& outWritable)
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
        if (inScope != kAudioUnitScope_Global && inScope != kAudioUnitScope_Input
            && inScope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        if (inScope != kAudioUnitScope_Global)
            GetScope(inScope).GetIOElement(inElement);
        outDataSize = inID == kAudioUnitProperty_SampleRate ? sizeof(Float64)
                                                             : sizeof(AudioStreamBasicDescription);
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

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, void* outData)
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

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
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
        if (!ValidFormat(inScope, inElement, newFormat))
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

// ---- The dispatcher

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
        const OSStatus result = This->DispatchGetPropertyInfo(a.Number(0), a.Number(1), a.Number(2), dataSize, writable);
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
        return This->Reset(a.Number(0), a.Number(1));
    }

    case kAudioUnitAddPropertyListenerSelect: {
        const ComponentRequestArguments a(*params, 3);
        return This->AddPropertyListener(a.Number(0), a.Pointer<AudioUnitPropertyListenerProc>(1),
                                         a.Pointer<void*>(2));
    }

    case kAudioUnitRemovePropertyListenerSelect: {
        const ComponentRequestArguments a(*params, 2);
        return This->RemovePropertyListener(a.Number(0), a.Pointer<AudioUnitPropertyListenerProc>(1),
                                            nullptr, false);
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

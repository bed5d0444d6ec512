// The base's own state: construction, initialisation and cleanup, scopes and
// elements, stream formats and the parameter store. The properties are in
// AUBaseProperties.cpp, rendering in AUBaseRender.cpp, the saved state in
// AUBaseState.cpp and the dispatcher in AUBaseDispatch.cpp.
#include "AUBase.h"

namespace {

[[noreturn]] void Fail(OSStatus status)
{
    throw status;
}

} // namespace

// ---- Construction and lifecycle

AUBase::AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
               UInt32 numGroupElements)
    : ComponentBase(inInstance), mInitNumInputEls(numInputElements), mInitNumOutputEls(numOutputElements),
      mInitNumGroupEls(numGroupElements), mCurrentPreset{-1, CFSTR("Untitled")}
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
    try {
        const OSStatus result = Initialize();
        if (result != noErr)
            return result;
        for (AUScope* scope : {&Inputs(), &Outputs()}) {
            for (UInt32 i = 0; i < scope->GetNumberOfElements(); ++i)
                scope->GetIOElement(i)->AllocateBuffer(mMaxFramesPerSlice);
        }
    } catch (...) {
        Cleanup();
        ReleaseBuffers();
        throw;
    }
    mInitialized = true;
    return noErr;
}

void AUBase::DoCleanup()
{
    DropCarriedSteps();
    if (!mInitialized)
        return;
    Cleanup();
    ReleaseBuffers();
    mInitialized = false;
}

OSStatus AUBase::DoReset(AudioUnitScope inScope, AudioUnitElement inElement)
{
    DropCarriedSteps();
    return Reset(inScope, inElement);
}

void AUBase::ReleaseBuffers()
{
    for (AUScope* scope : {&Inputs(), &Outputs()}) {
        for (UInt32 i = 0; i < scope->GetNumberOfElements(); ++i)
            scope->GetIOElement(i)->DeallocateBuffer();
    }
}

void AUBase::SetRequestLimits(UInt32 maxFramesPerSlice, UInt32 maxChannelsPerBus)
{
    mMaxFramesPerSliceLimit = maxFramesPerSlice;
    mMaxChannelsPerBusLimit = maxChannelsPerBus;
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
                                    const AudioStreamBasicDescription&, const AudioStreamBasicDescription& inNewFormat)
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

#include "Ostrelline.h"

#include "engine/mono.h"

// Held for the life of the program and handed out unretained.
static const CFStringRef kParameterAName = CFSTR("High");
static const CFStringRef kParameterBName = CFSTR("HMid");
static const CFStringRef kParameterCName = CFSTR("LMid");
static const CFStringRef kParameterDName = CFSTR("Bass");

static const AudioUnitParameterValue kDefaultValue = 0.5f; // band gain 1: neutral

extern "C" ComponentResult OstrellineEntry(ComponentParameters* params, Handle storage)
{
    return ComponentEntryPoint<Ostrelline>::Dispatch(params, reinterpret_cast<Ostrelline*>(storage));
}

Ostrelline::Ostrelline(AudioUnit component) : AUEffectBase(component, true)
{
    CreateElements();
    Globals()->UseIndexedParameters(kNumberOfParameters);
    SetParameter(kParam_High, kDefaultValue);
    SetParameter(kParam_HMid, kDefaultValue);
    SetParameter(kParam_LMid, kDefaultValue);
    SetParameter(kParam_Bass, kDefaultValue);
}

Ostrelline::~Ostrelline() = default;

ComponentResult Ostrelline::Version()
{
    return kOstrellineVersion;
}

ComponentResult Ostrelline::Initialize()
{
    const ComponentResult result = AUEffectBase::Initialize();
    if (result == noErr)
        Reset(kAudioUnitScope_Global, 0);
    return result;
}

OSStatus Ostrelline::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     UInt32& outDataSize, Boolean& outWritable)
{
    return AUEffectBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus Ostrelline::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 void* outData)
{
    return AUEffectBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus Ostrelline::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo)
{
    // Set before any check, so a refused request still reads back these flags.
    outParameterInfo.flags = kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable;
    if (inScope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidParameter;

    CFStringRef name;
    switch (inParameterID) {
    case kParam_High:
        name = kParameterAName;
        break;
    case kParam_HMid:
        name = kParameterBName;
        break;
    case kParam_LMid:
        name = kParameterCName;
        break;
    case kParam_Bass:
        name = kParameterDName;
        break;
    default:
        return kAudioUnitErr_InvalidParameter;
    }
    AUBase::FillInParameterName(outParameterInfo, name, false);
    outParameterInfo.unit = kAudioUnitParameterUnit_Generic;
    outParameterInfo.minValue = 0.0f;
    outParameterInfo.maxValue = 1.0f;
    outParameterInfo.defaultValue = kDefaultValue;
    return noErr;
}

OSStatus Ostrelline::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*)
{
    // Every parameter is a plain number; hosts show it as such.
    return kAudioUnitErr_InvalidProperty;
}

// A count of 0 samples, in seconds.
Float64 Ostrelline::GetLatency()
{
    return (1.0 / GetSampleRate()) * 0.0;
}

Float64 Ostrelline::GetTailTime()
{
    return (1.0 / GetSampleRate()) * 0.0;
}

bool Ostrelline::SupportsTail()
{
    return true;
}

AUKernelBase* Ostrelline::NewKernel()
{
    return new OstrellineKernel(this);
}

// ---- The kernel

Ostrelline::OstrellineKernel::OstrellineKernel(AUEffectBase* inAudioUnit) : AUKernelBase(inAudioUnit) {}

Ostrelline::OstrellineKernel::~OstrellineKernel() = default;

void Ostrelline::OstrellineKernel::Reset()
{
    ostrelline::resetChannel(mChannel);
}

const ostrelline::EqCoefficients& Ostrelline::OstrellineKernel::CurrentCoefficients()
{
    // The rate first, then the parameters in id order: separate statements,
    // since the order of a call's arguments is not fixed.
    const double sampleRate = GetSampleRate();
    const float high = GetParameter(kParam_High);
    const float hmid = GetParameter(kParam_HMid);
    const float lmid = GetParameter(kParam_LMid);
    const float bass = GetParameter(kParam_Bass);
    return ostrelline::cachedCoefficients(mSetup, sampleRate, high, hmid, lmid, bass);
}

void Ostrelline::OstrellineKernel::Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess,
                                           UInt32 inNumChannels, bool&)
{
    const ostrelline::EqCoefficients& coefficients = CurrentCoefficients();
    ostrelline::processChannel(mChannel, coefficients, inSourceP, inDestP, inFramesToProcess, inNumChannels);
}

#include "Ostrelline.h"

#include "core/limits.h"

namespace core = ostrelline::core;

// Held for the life of the program and handed out unretained. A constant
// string must be a literal, so the names are spelled here and checked against
// the core's table.
static const CFStringRef kParameterAName = CFSTR("High");
static const CFStringRef kParameterBName = CFSTR("HMid");
static const CFStringRef kParameterCName = CFSTR("LMid");
static const CFStringRef kParameterDName = CFSTR("Bass");

static constexpr bool sameText(const char* a, const char* b)
{
    return *a == *b && (*a == '\0' || sameText(a + 1, b + 1));
}
static_assert(sameText(core::kParameters[kParam_High].name, "High")
              && sameText(core::kParameters[kParam_HMid].name, "HMid")
              && sameText(core::kParameters[kParam_LMid].name, "LMid")
              && sameText(core::kParameters[kParam_Bass].name, "Bass"));

extern "C" ComponentResult OstrellineEntry(ComponentParameters* params, Handle storage)
{
    return ComponentEntryPoint<Ostrelline>::Dispatch(params, reinterpret_cast<Ostrelline*>(storage));
}

Ostrelline::Ostrelline(AudioUnit component) : AUEffectBase(component, true)
{
    SetRequestLimits(core::kMaxBlockFrames, core::kMaxBusChannels);
    CreateElements();
    Globals()->UseIndexedParameters(kNumberOfParameters);
    for (AudioUnitParameterID id = 0; id < kNumberOfParameters; ++id)
        SetParameter(id, core::kParameters[id].defaultValue);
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
    const core::ParameterInfo& info = core::kParameters[inParameterID];
    outParameterInfo.minValue = info.minimum;
    outParameterInfo.maxValue = info.maximum;
    outParameterInfo.defaultValue = info.defaultValue;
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
    core::resetChannelEffect(mChannel);
}

void Ostrelline::OstrellineKernel::Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess,
                                           UInt32 inNumChannels, bool&)
{
    // The rate first, then the parameters in id order: separate statements,
    // since the order of a call's arguments is not fixed.
    const double sampleRate = GetSampleRate();
    core::ParameterValues values;
    for (AudioUnitParameterID id = 0; id < kNumberOfParameters; ++id)
        values.value[id] = GetParameter(id);
    core::processChannelBlock(mChannel, sampleRate, values, inSourceP, inDestP, inFramesToProcess, inNumChannels);
}

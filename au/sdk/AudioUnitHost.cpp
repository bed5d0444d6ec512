#include "AudioUnitHost.h"

#include <initializer_list>
#include <new>

namespace {

ComponentParameters Request(SInt16 selector, std::initializer_list<ComponentParameterWord> words)
{
    ComponentParameters request{};
    request.what = selector;
    request.paramSize = static_cast<UInt8>(words.size() * sizeof(ComponentParameterWord));
    int i = 0;
    for (ComponentParameterWord word : words)
        request.params[i++] = word;
    return request;
}

ComponentResult Call(ComponentInstance instance, SInt16 selector, std::initializer_list<ComponentParameterWord> words)
{
    ComponentParameters request = Request(selector, words);
    return CallComponentDispatch(instance, request);
}

ComponentParameterWord N(UInt32 value)
{
    return ComponentWordFromNumber(value);
}

template <typename T>
ComponentParameterWord P(T* pointer)
{
    return ComponentWordFromPointer(pointer);
}

} // namespace

OSStatus OpenAComponentInstance(ComponentRoutineProcPtr entry, const AudioComponentDescription& description,
                                ComponentInstance* outInstance)
{
    if (outInstance == nullptr)
        return paramErr;
    *outInstance = nullptr;
    if (entry == nullptr)
        return paramErr;
    auto* record = new (std::nothrow) ComponentInstanceRecord{entry, nullptr, description};
    if (record == nullptr)
        return memFullErr;
    ComponentParameters request = Request(kComponentOpenSelect, {P(record)});
    const ComponentResult result = entry(&request, nullptr);
    if (result != noErr || record->storage == nullptr) {
        delete record;
        return result != noErr ? result : badComponentInstance;
    }
    *outInstance = record;
    return noErr;
}

OSStatus CloseComponent(ComponentInstance instance)
{
    if (instance == nullptr)
        return badComponentInstance;
    const ComponentResult result = Call(instance, kComponentCloseSelect, {});
    delete instance;
    return result;
}

ComponentResult CallComponentDispatch(ComponentInstance instance, ComponentParameters& request)
{
    if (instance == nullptr)
        return badComponentInstance;
    return instance->entry(&request, instance->storage);
}

ComponentResult GetComponentVersion(ComponentInstance instance)
{
    return Call(instance, kComponentVersionSelect, {});
}

ComponentResult CallComponentCanDo(ComponentInstance instance, SInt16 selector)
{
    return Call(instance, kComponentCanDoSelect, {static_cast<ComponentParameterWord>(static_cast<UInt16>(selector))});
}

OSStatus AudioUnitInitialize(AudioUnit inUnit)
{
    return Call(inUnit, kAudioUnitInitializeSelect, {});
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit)
{
    return Call(inUnit, kAudioUnitUninitializeSelect, {});
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable)
{
    return Call(inUnit, kAudioUnitGetPropertyInfoSelect,
                {N(inID), N(inScope), N(inElement), P(outDataSize), P(outWritable)});
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize)
{
    return Call(inUnit, kAudioUnitGetPropertySelect, {N(inID), N(inScope), N(inElement), P(outData), P(ioDataSize)});
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
{
    return Call(inUnit, kAudioUnitSetPropertySelect, {N(inID), N(inScope), N(inElement), P(inData), N(inDataSize)});
}

OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                      void* inProcUserData)
{
    return Call(inUnit, kAudioUnitAddPropertyListenerSelect, {N(inID), P(inProc), P(inProcUserData)});
}

OSStatus AudioUnitRemovePropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                         AudioUnitPropertyListenerProc inProc)
{
    return Call(inUnit, kAudioUnitRemovePropertyListenerSelect, {N(inID), P(inProc)});
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc, void* inProcUserData)
{
    return Call(inUnit, kAudioUnitRemovePropertyListenerWithUserDataSelect, {N(inID), P(inProc), P(inProcUserData)});
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue)
{
    return Call(inUnit, kAudioUnitGetParameterSelect, {N(inID), N(inScope), N(inElement), P(outValue)});
}

OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames)
{
    return Call(inUnit, kAudioUnitSetParameterSelect,
                {N(inID), N(inScope), N(inElement), ComponentWordFromFloat(inValue), N(inBufferOffsetInFrames)});
}

OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumParamEvents)
{
    return Call(inUnit, kAudioUnitScheduleParametersSelect, {P(inParameterEvent), N(inNumParamEvents)});
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                         UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData)
{
    return Call(inUnit, kAudioUnitRenderSelect,
                {P(ioActionFlags), P(inTimeStamp), N(inOutputBusNumber), N(inNumberFrames), P(ioData)});
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement)
{
    return Call(inUnit, kAudioUnitResetSelect, {N(inScope), N(inElement)});
}

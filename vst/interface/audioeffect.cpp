#include "audioeffect.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace vst {

namespace {

AudioEffect* effectOf(AEffect* effect)
{
    return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

// Every call a host makes through the record goes through here: a record
// without an effect, or an exception of any kind from the effect (or from a
// host callback it made), gets the answer of a plug-in without the feature,
// and no exception unwinds into the host's frames. The instance stays as the
// call left it, usable. A try costs nothing on the way through on every
// target's unwinder (DWARF tables, SEH on x64), so the audio calls take it too.
template <class Call>
auto answer(AEffect* effect, Call&& call) noexcept -> decltype(call(*effectOf(effect)))
{
    using Result = decltype(call(*effectOf(effect)));
    AudioEffect* object = effectOf(effect);
    try {
        if (object != nullptr)
            return call(*object);
    } catch (...) {
    }
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

VstIntPtr VST_CALLBACK dispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt)
{
    return answer(effect, [&](AudioEffect& object) -> VstIntPtr {
        if (opcode == effClose) {
            // Deleted even when close throws: the host lets go of the record
            // whatever it is answered.
            std::unique_ptr<AudioEffect> closing(&object);
            closing->dispatcher(opcode, index, value, ptr, opt);
            return 1;
        }
        return object.dispatcher(opcode, index, value, ptr, opt);
    });
}

void VST_CALLBACK forwardProcess(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    answer(effect, [&](AudioEffect& object) { object.process(inputs, outputs, sampleFrames); });
}

void VST_CALLBACK forwardProcessReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    answer(effect, [&](AudioEffect& object) { object.processReplacing(inputs, outputs, sampleFrames); });
}

void VST_CALLBACK forwardProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs,
                                                VstInt32 sampleFrames)
{
    answer(effect, [&](AudioEffect& object) { object.processDoubleReplacing(inputs, outputs, sampleFrames); });
}

void VST_CALLBACK forwardSetParameter(AEffect* effect, VstInt32 index, float value)
{
    answer(effect, [&](AudioEffect& object) { object.setParameter(index, value); });
}

float VST_CALLBACK forwardGetParameter(AEffect* effect, VstInt32 index)
{
    return answer(effect, [&](AudioEffect& object) { return object.getParameter(index); });
}

// A block size past the 32-bit range cannot be a real block (cut to 32 bits it
// could look like one); any size of 16 or more bytes is what a reader of a
// fixed-size chunk needs to know.
VstInt32 saturatedSize(VstIntPtr value)
{
    if (value > static_cast<VstIntPtr>(INT32_MAX))
        return INT32_MAX;
    if (value < 0)
        return -1;
    return static_cast<VstInt32>(value);
}

} // namespace

AudioEffect::AudioEffect(AudioMasterCallback master, VstInt32 programCount, VstInt32 paramCount)
    : audioMaster(master), numPrograms(programCount), numParams(paramCount)
{
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffect;
    cEffect.process = forwardProcess;
    cEffect.setParameter = forwardSetParameter;
    cEffect.getParameter = forwardGetParameter;
    cEffect.numPrograms = programCount;
    cEffect.numParams = paramCount;
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = forwardProcessReplacing;
    cEffect.processDoubleReplacing = forwardProcessDoubleReplacing;
}

AudioEffect::~AudioEffect() = default;

void AudioEffect::process(float**, float**, VstInt32) {}

void AudioEffect::processDoubleReplacing(double**, double**, VstInt32) {}

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32)
{
    return 0.0f;
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name)
{
    name[0] = '\0';
}

void AudioEffect::getParameterLabel(VstInt32, char* label)
{
    label[0] = '\0';
}

void AudioEffect::getParameterDisplay(VstInt32, char* text)
{
    text[0] = '\0';
}

void AudioEffect::getParameterName(VstInt32, char* text)
{
    text[0] = '\0';
}

VstInt32 AudioEffect::getChunk(void**, bool)
{
    return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool)
{
    return 0;
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* const text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // A program number outside the list would leave effGetProgram
        // answering a program that does not exist; with no programs at all
        // nothing is ever passed on.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text != nullptr)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text != nullptr)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text != nullptr)
            getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text != nullptr)
            getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text != nullptr)
            getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(saturatedSize(value));
        return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effIdentify:
        return fourCharCode('N', 'v', 'E', 'f');
    case effGetChunk:
        if (ptr == nullptr)
            return 0;
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        return setChunk(ptr, saturatedSize(value), index != 0);
    default:
        // Editor requests, deprecated opcodes and numbers this interface
        // never had: nothing to do, nothing written.
        return 0;
    }
}

} // namespace vst

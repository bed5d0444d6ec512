// A tiny VST 2.4 effect for testing the host, built once per FAKE_KIND.
//
// The normal kind is a two-in, two-out gain: out = in * 2 * "Gain", so 0.5
// passes samples through bit for bit, with a second, inert parameter
// "Spare" and its state as an 8-byte chunk. It also checks the host keeps to
// the order a DAW uses and aborts when it does not: processing only while
// resumed and never more frames than the block size, rate and block size
// only while suspended, and every instance closed before the library goes.
// "Spare" at 1 makes it crash on its third block, as a faulty plug-in might
// in the middle of a file. The many_parameters kind adds ten inert ones,
// "P2" to "P11". The other kinds are the faults a host must refuse.
#include "vst/interface/aeffect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FAKE_NORMAL 0
#define FAKE_NO_DOUBLE 1
#define FAKE_NULL_ENTRY 2
#define FAKE_SYNTH 3
#define FAKE_BAD_MAGIC 4
#define FAKE_OLD_ENTRY_NAME 5
#define FAKE_NO_ENTRY 6
#define FAKE_NO_OUTPUTS 7
#define FAKE_MANY_PARAMETERS 8

#ifndef FAKE_KIND
#error FAKE_KIND must be set
#endif

namespace {

constexpr int kParameters = FAKE_KIND == FAKE_MANY_PARAMETERS ? 12 : 2;

struct Fake {
    vst::AEffect effect{};
    float parameters[12] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    char programName[25] = "Fake program";
    unsigned char chunk[8] = {};
    bool opened = false;
    bool resumed = false;
    int blocks = 0;
    vst::VstInt32 blockSize = 0;
    float sampleRate = 0.0f;
};

int openInstances = 0;

Fake& fakeOf(vst::AEffect* effect)
{
    return *static_cast<Fake*>(effect->object);
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void copyText(void* destination, const char* text, std::size_t limit)
{
    std::snprintf(static_cast<char*>(destination), limit + 1, "%s", text);
}

vst::VstIntPtr VST_CALLBACK dispatcher(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                       vst::VstIntPtr value, void* ptr, float opt)
{
    Fake& fake = fakeOf(effect);
    const char* names[12] = {"Gain", "Spare", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11"};
    switch (opcode) {
    case vst::effOpen:
        fake.opened = true;
        return 0;
    case vst::effClose:
        require(!fake.resumed);
        --openInstances;
        delete &fake;
        return 1;
    case vst::effSetSampleRate:
        require(!fake.resumed && opt > 0.0f);
        fake.sampleRate = opt;
        return 0;
    case vst::effSetBlockSize:
        require(!fake.resumed && value > 0);
        fake.blockSize = static_cast<vst::VstInt32>(value);
        return 0;
    case vst::effMainsChanged:
        if (value != 0)
            require(fake.opened && fake.sampleRate > 0.0f && fake.blockSize > 0);
        fake.resumed = value != 0;
        return 0;
    case vst::effGetParamName:
        if (index >= 0 && index < kParameters)
            copyText(ptr, names[index], vst::kVstMaxParamStrLen);
        return 0;
    case vst::effGetParamDisplay:
        if (index >= 0 && index < kParameters)
            copyText(ptr, fake.parameters[index] < 0.5f ? "low" : "high", vst::kVstMaxParamStrLen);
        return 0;
    case vst::effGetProgramName:
        copyText(ptr, fake.programName, vst::kVstMaxProgNameLen);
        return 0;
    case vst::effSetProgramName:
        copyText(fake.programName, static_cast<const char*>(ptr), vst::kVstMaxProgNameLen);
        return 0;
    case vst::effGetEffectName:
        copyText(ptr, "Fake gain", vst::kVstMaxEffectNameLen);
        return 1;
    case vst::effGetChunk:
        std::memcpy(fake.chunk, fake.parameters, sizeof fake.chunk);
        *static_cast<void**>(ptr) = fake.chunk;
        return sizeof fake.chunk;
    case vst::effSetChunk:
        if (value >= static_cast<vst::VstIntPtr>(sizeof fake.chunk))
            std::memcpy(fake.parameters, ptr, sizeof fake.chunk);
        return 0;
    default:
        return 0;
    }
}

void VST_CALLBACK setParameter(vst::AEffect* effect, vst::VstInt32 index, float value)
{
    if (index >= 0 && index < kParameters)
        fakeOf(effect).parameters[index] = value;
}

float VST_CALLBACK getParameter(vst::AEffect* effect, vst::VstInt32 index)
{
    return index >= 0 && index < kParameters ? fakeOf(effect).parameters[index] : 0.0f;
}

template <typename Sample>
void processGain(vst::AEffect* effect, Sample** inputs, Sample** outputs, vst::VstInt32 frames)
{
    Fake& fake = fakeOf(effect);
    require(fake.resumed && frames >= 0 && frames <= fake.blockSize);
    if (fake.parameters[1] >= 1.0f && ++fake.blocks == 3)
        std::abort();
    const Sample gain = static_cast<Sample>(2.0f * fake.parameters[0]);
    for (int channel = 0; channel < 2; ++channel)
        for (vst::VstInt32 i = 0; i < frames; ++i)
            outputs[channel][i] = inputs[channel][i] * gain;
}

void VST_CALLBACK processFloat(vst::AEffect* effect, float** inputs, float** outputs, vst::VstInt32 frames)
{
    processGain(effect, inputs, outputs, frames);
}

void VST_CALLBACK processDouble(vst::AEffect* effect, double** inputs, double** outputs, vst::VstInt32 frames)
{
    processGain(effect, inputs, outputs, frames);
}

vst::AEffect* makeEffect(vst::AudioMasterCallback host)
{
    if (host == nullptr || host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    if (FAKE_KIND == FAKE_NULL_ENTRY)
        return nullptr;
    // A record with a wrong magic cannot be closed, so it is not allocated.
    static Fake unclosable;
    Fake* fake = FAKE_KIND == FAKE_BAD_MAGIC ? &unclosable : new Fake;
    vst::AEffect& e = fake->effect;
    e.magic = FAKE_KIND == FAKE_BAD_MAGIC ? vst::fourCharCode('N', 'o', 'p', 'e') : vst::kEffectMagic;
    e.dispatcher = dispatcher;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numParams = kParameters;
    e.numInputs = 2;
    e.numOutputs = FAKE_KIND == FAKE_NO_OUTPUTS ? 0 : 2;
    e.flags = vst::effFlagsCanReplacing | vst::effFlagsProgramChunks;
    if (FAKE_KIND != FAKE_NO_DOUBLE) {
        e.flags |= vst::effFlagsCanDoubleReplacing;
        e.processDoubleReplacing = processDouble;
    }
    if (FAKE_KIND == FAKE_SYNTH)
        e.flags |= vst::effFlagsIsSynth;
    e.ioRatio = 1.0f;
    e.object = fake;
    e.uniqueID = vst::fourCharCode('F', 'k', 'E', 'q');
    e.version = 3;
    e.processReplacing = processFloat;
    if (FAKE_KIND != FAKE_BAD_MAGIC)
        ++openInstances;
    return &e;
}

// A host that forgets effClose leaks the instance.
struct LeftOpenCheck {
    ~LeftOpenCheck() { require(openInstances == 0); }
} leftOpenCheck;

} // namespace

#if FAKE_KIND == FAKE_OLD_ENTRY_NAME
// Only the pre-2.4 name; C++ reserves main, so it is named for the linker.
extern "C" __attribute__((visibility("default"))) vst::AEffect* oldEntry(vst::AudioMasterCallback host) __asm__("main");
vst::AEffect* oldEntry(vst::AudioMasterCallback host)
{
    return makeEffect(host);
}
#elif FAKE_KIND != FAKE_NO_ENTRY
extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::AudioMasterCallback host)
{
    return makeEffect(host);
}
#else
// The right function under a name no host looks for.
extern "C" __attribute__((visibility("default"))) vst::AEffect* createEffect(vst::AudioMasterCallback host)
{
    return makeEffect(host);
}
#endif

#include "ostrelline.h"

#include "core/identity.h"
#include "core/limits.h"
#include "engine/float_environment.h"
#include "interface/text.h"

#include <cstddef>
#include <cstring>

namespace core = ostrelline::core;

Ostrelline::Ostrelline(vst::AudioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 0, kParameterCount), programName{}, canDoStrings{}, paramValues{}, engine{}, chunk{}
{
    for (vst::VstInt32 i = 0; i < kParameterCount; ++i)
        paramValues[i].store(core::kParameters[i].defaultValue, std::memory_order_relaxed);
    // Left word first: each instance continues the process's rand() sequence.
    core::seedStereoEffect(engine);
    canDoStrings.insert("plugAsChannelInsert");
    canDoStrings.insert("plugAsSend");
    canDoStrings.insert("x2in2out");
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(core::kVst2UniqueId);
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    programName.store("Default");
}

Ostrelline::~Ostrelline() = default;

core::ParameterValues Ostrelline::blockValues() const
{
    core::ParameterValues values;
    for (vst::VstInt32 i = 0; i < kParameterCount; ++i)
        values.value[i] = paramValues[i].load(std::memory_order_relaxed);
    return values;
}

// A host that hands over no buffer gets the block skipped: nothing read,
// nothing written, the filters and words as they were.
void Ostrelline::processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames)
{
    if (inputs == nullptr || outputs == nullptr)
        return;
    const float* inLeft = inputs[0];
    const float* inRight = inputs[1];
    float* outLeft = outputs[0];
    float* outRight = outputs[1];
    if (inLeft == nullptr || inRight == nullptr || outLeft == nullptr || outRight == nullptr)
        return;
    const float* const in[2] = {inLeft, inRight};
    float* const out[2] = {outLeft, outRight};
    core::processStereoBlock(engine, getSampleRate(), blockValues(), in, out, sampleFrames);
}

void Ostrelline::processDoubleReplacing(double** inputs, double** outputs, vst::VstInt32 sampleFrames)
{
    if (inputs == nullptr || outputs == nullptr)
        return;
    const double* inLeft = inputs[0];
    const double* inRight = inputs[1];
    double* outLeft = outputs[0];
    double* outRight = outputs[1];
    if (inLeft == nullptr || inRight == nullptr || outLeft == nullptr || outRight == nullptr)
        return;
    const double* const in[2] = {inLeft, inRight};
    double* const out[2] = {outLeft, outRight};
    core::processStereoBlock(engine, getSampleRate(), blockValues(), in, out, sampleFrames);
}

// Nothing is sized from it: every block is worked on in the host's
// own buffers, whatever its length. A size beyond the stated bound (or below
// one frame) is not a block a host can mean, so the last usable one is kept.
void Ostrelline::setBlockSize(vst::VstInt32 size)
{
    if (core::isUsableMaxBlockFrames(size))
        AudioEffectX::setBlockSize(size);
}

// Stored as the host sent it, also outside 0..1 or NaN: that is what it reads
// back and saves. The set-up looks past a value it cannot use.
void Ostrelline::setParameter(vst::VstInt32 index, float value)
{
    if (core::isParameterIndex(index))
        paramValues[index].store(value, std::memory_order_relaxed);
}

float Ostrelline::getParameter(vst::VstInt32 index)
{
    return core::isParameterIndex(index) ? paramValues[index].load(std::memory_order_relaxed) : 0.0f;
}

void Ostrelline::setProgramName(char* name)
{
    char bounded[vst::kVstMaxProgNameLen + 1];
    vst::vst_strncpy(bounded, name, vst::kVstMaxProgNameLen);
    programName.store(bounded);
}

void Ostrelline::getProgramName(char* name)
{
    char whole[vst::kVstMaxProgNameLen + 1];
    programName.load(whole);
    vst::vst_strncpy(name, whole, vst::kVstMaxProgNameLen);
}

void Ostrelline::getParameterLabel(vst::VstInt32 index, char* label)
{
    if (core::isParameterIndex(index))
        vst::vst_strncpy(label, "", vst::kVstMaxParamStrLen);
}

void Ostrelline::getParameterDisplay(vst::VstInt32 index, char* text)
{
    if (!core::isParameterIndex(index))
        return;
    ostrelline::FloatEnvironmentScope environment;
    vst::float2string(paramValues[index].load(std::memory_order_relaxed), text, vst::kVstMaxParamStrLen);
}

void Ostrelline::getParameterName(vst::VstInt32 index, char* text)
{
    if (core::isParameterIndex(index))
        vst::vst_strncpy(text, core::kParameters[index].name, vst::kVstMaxParamStrLen);
}

// Values go out unclamped, so one that setParameter stored outside 0..1 is
// saved as it is; setChunk clamps on the way back in.
vst::VstInt32 Ostrelline::getChunk(void** data, bool)
{
    if (data == nullptr)
        return 0;
    core::encodeState(blockValues(), chunk);
    *data = chunk;
    return kChunkSize;
}

// A block too short to hold all four values changes nothing; a value that is
// not a number keeps its parameter as it was (core/state.h). Only the values
// the block changes are stored, so a parameter it leaves alone is not set
// back to what it was when the restore began while another thread sets it.
vst::VstInt32 Ostrelline::setChunk(void* data, vst::VstInt32 byteSize, bool)
{
    const core::ParameterValues before = blockValues();
    core::ParameterValues values = before;
    if (byteSize < 0 || !core::decodeState(data, static_cast<std::size_t>(byteSize), values))
        return 0;
    for (vst::VstInt32 i = 0; i < kParameterCount; ++i)
        if (std::memcmp(&values.value[i], &before.value[i], sizeof(float)) != 0)
            paramValues[i].store(values.value[i], std::memory_order_relaxed);
    return 0;
}

bool Ostrelline::canParameterBeAutomated(vst::VstInt32 index)
{
    return core::isParameterIndex(index);
}

bool Ostrelline::getEffectName(char* name)
{
    vst::vst_strncpy(name, core::kEffectName, vst::kVstMaxEffectNameLen);
    return true;
}

bool Ostrelline::getVendorString(char* text)
{
    vst::vst_strncpy(text, core::kVendorName, vst::kVstMaxVendorStrLen);
    return true;
}

bool Ostrelline::getProductString(char* text)
{
    vst::vst_strncpy(text, core::kProductName, vst::kVstMaxProductStrLen);
    return true;
}

vst::VstInt32 Ostrelline::getVendorVersion()
{
    return core::kVersionMajor * 1000 + core::kVersionMinor * 100 + core::kVersionPatch * 10; // 1.0.0: 1000
}

// Exact byte-wise match of the whole text: no case folding, trimming or prefix.
vst::VstInt32 Ostrelline::canDo(const char* text)
{
    if (text == nullptr)
        return -1;
    return canDoStrings.find(text) != canDoStrings.end() ? 1 : -1;
}

vst::VstPlugCategory Ostrelline::getPlugCategory()
{
    return vst::kPlugCategEffect;
}

vst::AudioEffect* vst::createEffectInstance(vst::AudioMasterCallback audioMaster)
{
    try {
        return new Ostrelline(audioMaster);
    } catch (...) {
        return nullptr;
    }
}

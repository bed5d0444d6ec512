#include "ostrelline.h"

#include "engine/coefficients.h"
#include "engine/stereo.h"
#include "interface/text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr const char* kParameterNames[Ostrelline::kParameterCount] = {"High", "HMid", "LMid", "Bass"};

bool isParameterIndex(vst::VstInt32 index)
{
    return index >= 0 && index < Ostrelline::kParameterCount;
}

// The chunk is little-endian on every target, whatever the host's byte order.
void storeLittleEndian(unsigned char* at, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

float loadLittleEndian(const unsigned char* at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

Ostrelline::Ostrelline(vst::AudioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 0, kParameterCount), programName{}, canDoStrings{},
      paramValues{0.5f, 0.5f, 0.5f, 0.5f}, engine{}, chunk{}
{
    // Left word first: each instance continues the process's rand() sequence.
    ostrelline::seedStereo(engine);
    canDoStrings.insert("plugAsChannelInsert");
    canDoStrings.insert("plugAsSend");
    canDoStrings.insert("x2in2out");
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(vst::fourCharCode('t', 'r', 'v', 'x'));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    vst::vst_strncpy(programName, "Default", vst::kVstMaxProgNameLen);
}

Ostrelline::~Ostrelline() = default;

const ostrelline::EqCoefficients& Ostrelline::blockCoefficients()
{
    return ostrelline::cachedCoefficients(setup, static_cast<double>(getSampleRate()),
                                          paramValues[0].load(std::memory_order_relaxed),
                                          paramValues[1].load(std::memory_order_relaxed),
                                          paramValues[2].load(std::memory_order_relaxed),
                                          paramValues[3].load(std::memory_order_relaxed));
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
    const ostrelline::EqCoefficients& coefficients = blockCoefficients();
    ostrelline::processStereo(engine, coefficients, inLeft, inRight, outLeft, outRight, sampleFrames);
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
    const ostrelline::EqCoefficients& coefficients = blockCoefficients();
    ostrelline::processStereo(engine, coefficients, inLeft, inRight, outLeft, outRight, sampleFrames);
}

void Ostrelline::setParameter(vst::VstInt32 index, float value)
{
    if (isParameterIndex(index))
        paramValues[index].store(value, std::memory_order_relaxed);
}

float Ostrelline::getParameter(vst::VstInt32 index)
{
    return isParameterIndex(index) ? paramValues[index].load(std::memory_order_relaxed) : 0.0f;
}

void Ostrelline::setProgramName(char* name)
{
    vst::vst_strncpy(programName, name, vst::kVstMaxProgNameLen);
}

void Ostrelline::getProgramName(char* name)
{
    vst::vst_strncpy(name, programName, vst::kVstMaxProgNameLen);
}

void Ostrelline::getParameterLabel(vst::VstInt32 index, char* label)
{
    if (isParameterIndex(index))
        vst::vst_strncpy(label, "", vst::kVstMaxParamStrLen);
}

void Ostrelline::getParameterDisplay(vst::VstInt32 index, char* text)
{
    if (isParameterIndex(index))
        vst::float2string(paramValues[index].load(std::memory_order_relaxed), text, vst::kVstMaxParamStrLen);
}

void Ostrelline::getParameterName(vst::VstInt32 index, char* text)
{
    if (isParameterIndex(index))
        vst::vst_strncpy(text, kParameterNames[index], vst::kVstMaxParamStrLen);
}

// Values go out unclamped, so one that setParameter stored outside 0..1 is
// saved as it is; setChunk clamps on the way back in.
vst::VstInt32 Ostrelline::getChunk(void** data, bool)
{
    if (data == nullptr)
        return 0;
    for (vst::VstInt32 i = 0; i < kParameterCount; ++i)
        storeLittleEndian(chunk + 4 * i, paramValues[i].load(std::memory_order_relaxed));
    *data = chunk;
    return kChunkSize;
}

// A block too short to hold all four values is not ours: it changes nothing
// rather than restoring some values and leaving others. A value that is not a
// number would turn the whole output into NaN, so that parameter keeps its
// value while the others are restored.
vst::VstInt32 Ostrelline::setChunk(void* data, vst::VstInt32 byteSize, bool)
{
    if (data == nullptr || byteSize < kChunkSize)
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (vst::VstInt32 i = 0; i < kParameterCount; ++i) {
        float value = loadLittleEndian(bytes + 4 * i);
        if (std::isnan(value))
            continue;
        if (value < 0.0f)
            value = 0.0f;
        else if (value > 1.0f)
            value = 1.0f;
        paramValues[i].store(value, std::memory_order_relaxed);
    }
    return 0;
}

bool Ostrelline::getEffectName(char* name)
{
    vst::vst_strncpy(name, "Ostrelline", vst::kVstMaxEffectNameLen);
    return true;
}

bool Ostrelline::getVendorString(char* text)
{
    vst::vst_strncpy(text, "kestrabyte", vst::kVstMaxVendorStrLen);
    return true;
}

bool Ostrelline::getProductString(char* text)
{
    vst::vst_strncpy(text, "kestrabyte Ostrelline", vst::kVstMaxProductStrLen);
    return true;
}

vst::VstInt32 Ostrelline::getVendorVersion()
{
    return 1000;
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

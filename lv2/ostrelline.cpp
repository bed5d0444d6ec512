// Ostrelline as an LV2 plug-in: the LV2 calls, each translated to the core's.
//
// What is particular to LV2 lives here:
// - Ports arrive one pointer at a time and a host may run before it has
//   connected them all. An unconnected port is never dereferenced: a missing
//   control keeps the value last read from it (the default before any), a
//   missing audio port makes the run answer silence on the outputs that are
//   connected, with the filters and words as they were.
// - The controls are plain floats the host writes between runs. Each run
//   reads them once and holds them for all of its frames, as VST 2 holds the
//   values set between two processReplacing calls. A value outside the
//   published range is clamped into it, since the host was told the range; a
//   NaN is left to the set-up, which keeps the last usable value.
// - activate clears the filters, so a host that re-activates gets a fresh
//   start; the noise words run on, as they do on every re-activation of the
//   other formats. deactivate has nothing to release.
#include "ports.h"

#include "core/identity.h"
#include "core/stereo_effect.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace core = ostrelline::core;
namespace lv2 = ostrelline::lv2;

namespace {

struct Instance {
    core::StereoEffect effect;
    core::ParameterValues values; // in force for the next run
    double sampleRate = 0.0;
    const float* controls[core::kParameterCount] = {};
    const float* inputs[2] = {};
    float* outputs[2] = {};
};

Instance& instanceOf(LV2_Handle handle)
{
    return *static_cast<Instance*>(handle);
}

// Each instance continues the process's rand() sequence, left word first, as
// a VST 2 instance does when it is constructed.
// A rate that is not a positive number is refused: an LV2 instance has its
// rate for life, so no later call could make it usable. No function here
// throws, and the one allocation is a nothrow new.
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
{
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0))
        return nullptr;
    Instance* instance = new (std::nothrow) Instance;
    if (instance == nullptr)
        return nullptr;
    instance->sampleRate = sampleRate;
    core::seedStereoEffect(instance->effect);
    return instance;
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data)
{
    Instance& instance = instanceOf(handle);
    if (port < lv2::kFirstAudioPort)
        instance.controls[port] = static_cast<const float*>(data);
    else if (port == lv2::kInputLeft || port == lv2::kInputRight)
        instance.inputs[port - lv2::kInputLeft] = static_cast<const float*>(data);
    else if (port == lv2::kOutputLeft || port == lv2::kOutputRight)
        instance.outputs[port - lv2::kOutputLeft] = static_cast<float*>(data);
}

void activate(LV2_Handle handle)
{
    core::clearStereoFilters(instanceOf(handle).effect);
}

void run(LV2_Handle handle, std::uint32_t frames)
{
    Instance& instance = instanceOf(handle);
    for (int i = 0; i < core::kParameterCount; ++i)
        if (instance.controls[i] != nullptr)
            instance.values.value[i] = core::clampToRange(*instance.controls[i], core::kParameters[i]);

    const float* const* in = instance.inputs;
    float* const* out = instance.outputs;
    if (in[0] == nullptr || in[1] == nullptr || out[0] == nullptr || out[1] == nullptr) {
        for (float* output : instance.outputs)
            if (output != nullptr)
                std::memset(output, 0, sizeof(float) * frames);
        return;
    }
    // The core counts frames in 32-bit signed integers; a longer run goes
    // through in pieces, which gives the same samples.
    constexpr std::uint32_t kLongestPiece = 1u << 30;
    std::uint32_t done = 0;
    do {
        const std::uint32_t piece = std::min(frames - done, kLongestPiece);
        const float* const pieceIn[2] = {in[0] + done, in[1] + done};
        float* const pieceOut[2] = {out[0] + done, out[1] + done};
        core::processStereoBlock(instance.effect, instance.sampleRate, instance.values, pieceIn, pieceOut,
                                 static_cast<std::int32_t>(piece));
        done += piece;
    } while (done < frames);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle)
{
    delete static_cast<Instance*>(handle);
}

const void* extensionData(const char*)
{
    return nullptr;
}

const LV2_Descriptor descriptor = {
    core::kLv2Uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

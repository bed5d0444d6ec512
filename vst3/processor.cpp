#include "processor.h"

#include "class_ids.h"
#include "host_call.h"
#include "rate_message.h"
#include "state_stream.h"

#include "core/limits.h"

#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>

namespace ostrelline::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

IPtr<Bus> owned(AudioBus* bus)
{
    return IPtr<Bus>(bus, false);
}

bool isStereo(SpeakerArrangement arrangement)
{
    return arrangement == SpeakerArr::kStereo;
}

} // namespace

Processor::Processor() : values{}, effect{}, changes{}, sampleRate(core::kFallbackSampleRate)
{
    for (int i = 0; i < core::kParameterCount; ++i)
        values[i].store(core::kParameters[i].defaultValue, std::memory_order_relaxed);
    // At creation, as the VST 2 plug-in does: instances made in the same
    // order get the same words in either format.
    core::seedStereoEffect(effect);
    setControllerClass(toFuid(kControllerClassId));
}

FUnknown* Processor::create(void*)
{
    return static_cast<IAudioProcessor*>(new Processor);
}

// Once only. Out of memory, the instance is left as before the call, for the
// host to try again or release.
tresult PLUGIN_API Processor::initialize(FUnknown* context)
{
    // The base tells a second call only by its context, which may be null.
    if (!audioInputs.empty() || !audioOutputs.empty())
        return kResultFalse;
    const tresult result = Component::initialize(context);
    if (result != kResultOk)
        return result;
    const tresult added = hostCall(kOutOfMemory, [&] {
        audioInputs.push_back(
            owned(new AudioBus(STR16("Stereo In"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
        audioOutputs.push_back(
            owned(new AudioBus(STR16("Stereo Out"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
        return kResultOk;
    });
    if (added != kResultOk) {
        removeAudioBusses();
        Component::terminate();
    }
    return added;
}

// Hosts deactivate and activate again to start afresh (a new position, a
// new rate): what still rings in the filters goes, while the noise words run
// on, so two instances never share their dither. The first activation finds
// the filters silent already, which keeps a fresh instance bit-identical to
// the VST 2 plug-in.
tresult PLUGIN_API Processor::setActive(TBool state)
{
    if (state)
        core::clearStereoFilters(effect);
    return Component::setActive(state);
}

// The host's stream is the only thing here that could throw.
tresult PLUGIN_API Processor::setState(IBStream* state)
{
    return hostCall(kInternalError, [&] {
        core::ParameterValues restored;
        for (int i = 0; i < core::kParameterCount; ++i)
            restored.value[i] = values[i].load(std::memory_order_relaxed);
        if (!readState(state, restored))
            return kResultFalse;
        for (int i = 0; i < core::kParameterCount; ++i)
            values[i].store(restored.value[i], std::memory_order_relaxed);
        return kResultOk;
    });
}

tresult PLUGIN_API Processor::getState(IBStream* state)
{
    return hostCall(kInternalError, [&] {
        core::ParameterValues saved;
        for (int i = 0; i < core::kParameterCount; ++i)
            saved.value[i] = values[i].load(std::memory_order_relaxed);
        return writeState(state, saved) ? kResultOk : kResultFalse;
    });
}

tresult PLUGIN_API Processor::notify(IMessage* message)
{
    return refuseMessage(message);
}

// Exactly one stereo bus each way; anything else leaves the buses as they are.
tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts)
{
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr || !isStereo(inputs[0])
        || !isStereo(outputs[0]))
        return kResultFalse;
    return kResultTrue;
}

tresult PLUGIN_API Processor::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    BusList* buses = getBusList(kAudio, dir);
    if (buses == nullptr || index < 0 || index >= static_cast<int32>(buses->size()))
        return kInvalidArgument;
    arr = static_cast<AudioBus*>(buses->at(index).get())->getArrangement();
    return kResultOk;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

// A largest block beyond what core/limits.h allows is refused with the rest
// of the set-up, which stays as it was.
tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup)
{
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue
        || !core::isUsableMaxBlockFrames(setup.maxSamplesPerBlock))
        return kResultFalse;
    // A rate the set-up cannot use is kept and looked past there
    // (core/block_setup.h), as the VST 2 plug-in does.
    sampleRate = setup.sampleRate;
    sampleRateSet = true;
    tellSampleRate();
    return kResultOk;
}

tresult PLUGIN_API Processor::connect(IConnectionPoint* other)
{
    const tresult result = hostCall(kInternalError, [&] { return Component::connect(other); });
    if (result == kResultOk)
        tellSampleRate();
    return result;
}

// Set-ups come from the host's main thread, never during processing; a host
// that cannot make or deliver a message leaves the editor with the rate it
// assumes.
void Processor::tellSampleRate() noexcept
{
    if (!sampleRateSet || getPeer() == nullptr)
        return;
    hostCall(false, [&] {
        IPtr<IMessage> message = Steinberg::owned(allocateMessage());
        if (!message || message->getAttributes() == nullptr)
            return false;
        message->setMessageID(kSampleRateMessage);
        message->getAttributes()->setFloat(kSampleRateAttribute, sampleRate);
        return sendMessage(message) == kResultOk;
    });
}

std::size_t Processor::collectChanges(IParameterChanges* queues, int32 frames)
{
    // Each parameter's points in order, at most kPointsPerParameter of them.
    core::ParameterChange perParameter[core::kParameterCount][kPointsPerParameter];
    int counts[core::kParameterCount] = {};
    const int32 queueCount = queues != nullptr ? queues->getParameterCount() : 0;
    for (int32 q = 0; q < queueCount; ++q) {
        IParamValueQueue* queue = queues->getParameterData(q);
        if (queue == nullptr || !core::isParameterIndex(queue->getParameterId()))
            continue;
        const int index = static_cast<int>(queue->getParameterId());
        const int32 points = queue->getPointCount();
        int& count = counts[index];
        count = 0; // a second queue for one parameter replaces the first
        for (int32 p = 0; p < points; ++p) {
            // Past the room, only the last point still counts: it overwrites
            // the last slot.
            if (count == kPointsPerParameter && p != points - 1)
                continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(p, offset, value) != kResultOk)
                continue;
            // Offsets are in order and inside the block; a host that breaks
            // that gets its point at the nearest place that keeps it.
            offset = std::clamp(offset, 0, std::max(frames, 0));
            if (count > 0)
                offset = std::max(offset, static_cast<int32>(perParameter[index][count - 1].offset));
            const int slot = count == kPointsPerParameter ? count - 1 : count++;
            perParameter[index][slot] = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(index),
                                         value};
        }
    }
    // Merged by offset; at one offset the order between parameters does not
    // matter, since they apply together.
    std::size_t merged = 0;
    int next[core::kParameterCount] = {};
    for (;;) {
        int pick = -1;
        for (int i = 0; i < core::kParameterCount; ++i)
            if (next[i] < counts[i]
                && (pick < 0 || perParameter[i][next[i]].offset < perParameter[pick][next[pick]].offset))
                pick = i;
        if (pick < 0)
            return merged;
        changes[merged++] = perParameter[pick][next[pick]++];
    }
}

template <class Sample>
void Processor::processBuses(Sample* const* in, Sample* const* out, int32 frames, core::ParameterValues& current,
                             std::size_t changeCount)
{
    Sample* const none[2] = {nullptr, nullptr};
    const bool ready = in != nullptr && out != nullptr && in[0] && in[1] && out[0] && out[1];
    // Without buffers (a host's parameter flush) the changes still apply.
    core::processStereoSliced(effect, sampleRate, current, changes, changeCount, ready ? in : none, ready ? out : none,
                              ready ? frames : 0);
}

// Nothing of ours throws here; the host's queues are called, though, and
// what they throw stays on this side.
tresult PLUGIN_API Processor::process(ProcessData& data)
{
    return hostCall(kInternalError, [&] {
        processBlock(data);
        return kResultOk;
    });
}

void Processor::processBlock(ProcessData& data)
{
    const int32 frames = data.numSamples > 0 ? data.numSamples : 0;
    const std::size_t changeCount = collectChanges(data.inputParameterChanges, frames);

    core::ParameterValues start;
    for (int i = 0; i < core::kParameterCount; ++i)
        start.value[i] = values[i].load(std::memory_order_relaxed);
    core::ParameterValues current = start;

    const bool haveBuses = data.numInputs >= 1 && data.numOutputs >= 1 && data.inputs != nullptr
                           && data.outputs != nullptr && data.inputs[0].numChannels >= 2
                           && data.outputs[0].numChannels >= 2;
    if (data.symbolicSampleSize == kSample64)
        processBuses(haveBuses ? data.inputs[0].channelBuffers64 : nullptr,
                     haveBuses ? data.outputs[0].channelBuffers64 : nullptr, frames, current, changeCount);
    else
        processBuses(haveBuses ? data.inputs[0].channelBuffers32 : nullptr,
                     haveBuses ? data.outputs[0].channelBuffers32 : nullptr, frames, current, changeCount);
    if (haveBuses)
        data.outputs[0].silenceFlags = 0; // the noise floor is never silence

    // Only values this block changed are published, and only if no setState
    // came in meanwhile: the restored state wins.
    for (int i = 0; i < core::kParameterCount; ++i) {
        float expected = start.value[i];
        if (current.value[i] != expected)
            values[i].compare_exchange_strong(expected, current.value[i], std::memory_order_relaxed);
    }
}

} // namespace ostrelline::vst3

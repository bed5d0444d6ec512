// Rendering and the scheduling of parameter changes.
#include "AUBase.h"

#include <algorithm>
#include <cmath>

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                          UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList& ioData)
{
    if (!IsInitialized())
        return kAudioUnitErr_Uninitialized;
    if (inNumberFrames > mMaxFramesPerSlice)
        return kAudioUnitErr_TooManyFramesToProcess;
    // Looked up without GetOutput, which throws: nothing on the render
    // thread throws, allocates or locks.
    auto* output = dynamic_cast<AUOutputElement*>(Outputs().GetElement(inBusNumber));
    if (output == nullptr)
        return kAudioUnitErr_InvalidElement;

    // The host either gives a buffer for every stream or none (then it reads
    // the unit's own); a buffer it gives must hold the whole call, so nothing
    // is written past its end.
    const UInt32 streams = output->NumberChannelStreams();
    if (ioData.mNumberBuffers != streams || streams == 0)
        return paramErr;
    const bool hostBuffers = ioData.mBuffers[0].mData != nullptr;
    const auto bytes = static_cast<UInt32>(inNumberFrames * output->BytesPerStreamFrame());
    for (UInt32 i = 0; i < streams; ++i) {
        const AudioBuffer& buffer = ioData.mBuffers[i];
        if ((buffer.mData != nullptr) != hostBuffers || (hostBuffers && buffer.mDataByteSize < bytes))
            return paramErr;
    }

    if (hostBuffers) {
        for (UInt32 i = 0; i < streams; ++i)
            ioData.mBuffers[i].mDataByteSize = bytes;
        output->SetBufferList(ioData);
    } else {
        output->PrepareBuffer(inNumberFrames);
    }

    OSStatus result = Render(ioActionFlags, inTimeStamp, inNumberFrames);
    // The changes scheduled for this call are spent, whatever became of it;
    // the call's frames have passed for the ramps that reach beyond it too.
    EndScheduledCall(inNumberFrames);

    if (result == noErr) {
        AudioBufferList& rendered = output->GetBufferList();
        if (!hostBuffers) {
            for (UInt32 i = 0; i < streams; ++i)
                ioData.mBuffers[i] = rendered.mBuffers[i];
        } else if (&rendered != &ioData) {
            output->CopyBufferContentsTo(ioData, inNumberFrames);
        }
    }
    output->PrepareBuffer(0);
    return result;
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32)
{
    return noErr;
}

namespace {

bool SameParameter(const AudioUnitParameterEvent& event, AudioUnitScope scope, AudioUnitElement element,
                   AudioUnitParameterID parameter)
{
    return event.scope == scope && event.element == element && event.parameter == parameter;
}

} // namespace

OSStatus AUBase::ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent, UInt32 inNumEvents)
{
    if (inNumEvents > 0 && inParameterEvent == nullptr)
        return paramErr;
    std::size_t needed = 0;
    for (UInt32 i = 0; i < inNumEvents; ++i) {
        const AudioUnitParameterEvent& event = inParameterEvent[i];
        const AUElement* element = SafeGetElement(event.scope, event.element);
        if (element->UsesIndexedParameters() && !element->HasParameter(event.parameter))
            return kAudioUnitErr_InvalidParameter;
        if (event.eventType == kParameterEvent_Immediate)
            needed += 1;
        else if (event.eventType == kParameterEvent_Ramped)
            needed += 2;
        else
            return paramErr;
    }
    const auto replaced = [&](const ScheduledChange& change) {
        return change.fromEarlier
               && std::any_of(inParameterEvent, inParameterEvent + inNumEvents, [&](const AudioUnitParameterEvent& e) {
                      return SameParameter(e, change.scope, change.element, change.parameter);
                  });
    };
    const auto kept = static_cast<std::size_t>(
        std::count_if(mScheduledChanges.begin(), mScheduledChanges.end(), [&](const auto& c) { return !replaced(c); }));
    if (kept + needed > kMaxScheduledChanges)
        return kAudioUnitErr_CannotDoInCurrentContext;
    mScheduledChanges.erase(std::remove_if(mScheduledChanges.begin(), mScheduledChanges.end(), replaced),
                            mScheduledChanges.end());

    for (UInt32 i = 0; i < inNumEvents; ++i) {
        const AudioUnitParameterEvent& event = inParameterEvent[i];
        ScheduledChange change{0, event.scope, event.element, event.parameter, 0.0f, false, false};
        if (event.eventType == kParameterEvent_Immediate) {
            change.offset = event.eventValues.immediate.bufferOffset;
            change.value = event.eventValues.immediate.value;
            InsertScheduledChange(change);
            continue;
        }
        // The parameters here do not ramp: a ramp is a step to its start value
        // where it starts (or, when it began before this call, to the value
        // it has reached at offset 0) and a step to its end value where it
        // ends, which may be in a later call.
        const auto& ramp = event.eventValues.ramp;
        const SInt64 start = ramp.startBufferOffset;
        const SInt64 end = start + static_cast<SInt64>(ramp.durationInFrames);
        change.rampStep = true;
        if (start >= 0) {
            change.offset = static_cast<UInt32>(start);
            change.value = ramp.startValue;
        } else {
            const double reached =
                end > 0 ? static_cast<double>(-start) / static_cast<double>(ramp.durationInFrames) : 1.0;
            change.offset = 0;
            change.value = static_cast<AudioUnitParameterValue>(
                ramp.startValue + (static_cast<double>(ramp.endValue) - ramp.startValue) * reached);
        }
        InsertScheduledChange(change);
        change.offset = static_cast<UInt32>(std::clamp<SInt64>(end, 0, UINT32_MAX));
        change.value = ramp.endValue;
        InsertScheduledChange(change);
    }
    return noErr;
}

void AUBase::InsertScheduledChange(const ScheduledChange& change)
{
    // Kept in offset order, in scheduling order among equal offsets; the room
    // was reserved, so this never allocates.
    const auto at = std::upper_bound(mScheduledChanges.begin(), mScheduledChanges.end(), change.offset,
                                     [](UInt32 offset, const ScheduledChange& c) { return offset < c.offset; });
    mScheduledChanges.insert(at, change);
}

void AUBase::ApplyScheduledChange(const ScheduledChange& change)
{
    SafeGetElement(change.scope, change.element)->SetParameter(change.parameter, change.value);
}

void AUBase::ApplyScheduledParameters(UInt32 inFramesToProcess)
{
    for (const ScheduledChange& change : mScheduledChanges) {
        if (change.offset < inFramesToProcess || !change.rampStep)
            ApplyScheduledChange(change);
    }
}

void AUBase::DropCarriedSteps()
{
    mScheduledChanges.erase(std::remove_if(mScheduledChanges.begin(), mScheduledChanges.end(),
                                           [](const ScheduledChange& change) { return change.fromEarlier; }),
                            mScheduledChanges.end());
}

void AUBase::EndScheduledCall(UInt32 inFramesToProcess)
{
    // A ramp step at the call's last frame + 1 is the next call's first frame.
    mScheduledChanges.erase(std::remove_if(mScheduledChanges.begin(), mScheduledChanges.end(),
                                           [&](const ScheduledChange& change) {
                                               return change.offset < inFramesToProcess || !change.rampStep;
                                           }),
                            mScheduledChanges.end());
    for (ScheduledChange& change : mScheduledChanges) {
        change.offset -= inFramesToProcess;
        change.fromEarlier = true;
    }
}

OSStatus AUBase::ProcessForScheduledParams(UInt32 inFramesToProcess, void* inUserData)
{
    std::size_t next = 0;
    UInt32 start = 0;
    do {
        while (next < mScheduledChanges.size() && mScheduledChanges[next].offset <= start)
            ApplyScheduledChange(mScheduledChanges[next++]);
        UInt32 end = inFramesToProcess;
        if (next < mScheduledChanges.size() && mScheduledChanges[next].offset < end)
            end = mScheduledChanges[next].offset;
        const OSStatus result = ProcessScheduledSlice(inUserData, start, end - start, inFramesToProcess);
        if (result != noErr)
            return result;
        start = end;
    } while (start < inFramesToProcess);
    for (; next < mScheduledChanges.size(); ++next) {
        if (!mScheduledChanges[next].rampStep)
            ApplyScheduledChange(mScheduledChanges[next]);
    }
    return noErr;
}

OSStatus AUBase::ProcessScheduledSlice(void*, UInt32, UInt32, UInt32)
{
    return noErr;
}

// The stand-in's rules on their own, with a probe effect whose kernels record
// what the base hands them and write input + 1.
#include "AUBufferList.h"
#include "AUEffectBase.h"
#include "AudioUnitHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KernelCall {
    UInt32 channel;
    const Float32* source;
    Float32* destination;
    UInt32 frames;
    UInt32 stride;
    bool silence;
    AudioUnitParameterValue parameter;
};

struct ProbeLog {
    std::vector<KernelCall> calls;
    std::vector<UInt32> resets;
    bool clearSilence = false;
    Float64 tailSeconds = 0.0;
};
ProbeLog gLog;

class Probe : public AUEffectBase {
public:
    explicit Probe(AudioUnit unit) : AUEffectBase(unit, true)
    {
        CreateElements();
        Globals()->UseIndexedParameters(1);
    }
    AUKernelBase* NewKernel() override { return new Kernel(this); }
    bool SupportsTail() override { return true; }
    Float64 GetTailTime() override { return gLog.tailSeconds; }

private:
    class Kernel : public AUKernelBase {
    public:
        explicit Kernel(AUEffectBase* unit) : AUKernelBase(unit) {}
        void Reset() override { gLog.resets.push_back(GetChannelNum()); }
        void Process(const Float32* source, Float32* destination, UInt32 frames, UInt32 stride, bool& silence) override
        {
            gLog.calls.push_back({GetChannelNum(), source, destination, frames, stride, silence, GetParameter(0)});
            for (UInt32 i = 0; i < frames; ++i)
                destination[i * stride] = source[i * stride] + 1.0f;
            if (gLog.clearSilence)
                silence = false;
        }
    };
};

ComponentResult ProbeEntry(ComponentParameters* params, Handle storage)
{
    return ComponentEntryPoint<Probe>::Dispatch(params, reinterpret_cast<Probe*>(storage));
}

AudioStreamBasicDescription Format(UInt32 channels, bool interleaved, double rate = 44100.0)
{
    return AUIOElement::CanonicalFormat(rate, channels, interleaved);
}

// The input a host supplies: 0, 1, 2, ... in every channel, or zeros; the
// pointers the unit offered are kept.
struct Input {
    bool silent = false;
    std::vector<const void*> offered;
    static OSStatus Callback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32,
                             UInt32 frames, AudioBufferList* data)
    {
        auto& input = *static_cast<Input*>(refCon);
        input.offered.clear();
        for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
            input.offered.push_back(data->mBuffers[b].mData);
            auto* samples = static_cast<Float32*>(data->mBuffers[b].mData);
            const UInt32 n = frames * data->mBuffers[b].mNumberChannels;
            for (UInt32 i = 0; i < n; ++i)
                samples[i] = input.silent ? 0.0f : static_cast<Float32>(i);
        }
        if (input.silent)
            *flags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
    }
};

class AuProbeHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog = ProbeLog{};
        const AudioComponentDescription description{kAudioUnitType_Effect, FourCharCodeFromText("prob"),
                                                    FourCharCodeFromText("Test"), 0, 0};
        ASSERT_EQ(noErr, OpenAComponentInstance(&ProbeEntry, description, &unit));
        const AURenderCallbackStruct callback{&Input::Callback, &input};
        ASSERT_EQ(noErr, AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                              &callback, sizeof callback));
    }
    void TearDown() override { EXPECT_EQ(noErr, CloseComponent(unit)); }

    void Start(UInt32 channels, bool interleaved, bool inPlace, double rate = 44100.0)
    {
        const AudioStreamBasicDescription format = Format(channels, interleaved, rate);
        this->format = format;
        ASSERT_EQ(noErr, AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                              sizeof format));
        ASSERT_EQ(noErr, AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                              sizeof format));
        const UInt32 value = inPlace;
        ASSERT_EQ(noErr, AudioUnitSetProperty(unit, kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0,
                                              &value, sizeof value));
        ASSERT_EQ(noErr, AudioUnitInitialize(unit));
        gLog.calls.clear();
    }

    // Renders into host buffers; returns the flags.
    AudioUnitRenderActionFlags RenderFrames(UInt32 frames)
    {
        const bool interleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
        const UInt32 streams = interleaved ? 1 : format.mChannelsPerFrame;
        const UInt32 perStream = interleaved ? format.mChannelsPerFrame : 1;
        output.assign(streams, std::vector<Float32>(frames * perStream, -1.0f));
        AUBufferListHolder holder(streams);
        for (UInt32 b = 0; b < streams; ++b)
            holder.List().mBuffers[b] = AudioBuffer{perStream, frames * perStream * 4, output[b].data()};
        AudioTimeStamp timeStamp{};
        AudioUnitRenderActionFlags flags = 0;
        EXPECT_EQ(noErr, AudioUnitRender(unit, &flags, &timeStamp, 0, frames, &holder.List()));
        return flags;
    }

    AudioUnit unit = nullptr;
    Input input;
    AudioStreamBasicDescription format{};
    std::vector<std::vector<Float32>> output;
};

TEST_F(AuProbeHost, AResetRequestResetsEveryKernelInChannelOrder)
{
    Start(4, false, true);
    EXPECT_TRUE(gLog.resets.empty()) << "the base leaves the first reset to the effect";
    ASSERT_EQ(noErr, AudioUnitReset(unit, kAudioUnitScope_Output, 3));
    EXPECT_EQ((std::vector<UInt32>{0, 1, 2, 3}), gLog.resets);
}

TEST_F(AuProbeHost, AnInterleavedBufferGivesEachKernelItsOffsetAndTheChannelCountAsStride)
{
    Start(3, true, false);
    RenderFrames(5);
    ASSERT_EQ(3u, gLog.calls.size());
    const auto* in = static_cast<const Float32*>(input.offered.at(0));
    for (UInt32 c = 0; c < 3; ++c) {
        const KernelCall& call = gLog.calls[c];
        EXPECT_EQ(c, call.channel);
        EXPECT_EQ(in + c, call.source);
        EXPECT_EQ(output[0].data() + c, call.destination);
        EXPECT_EQ(5u, call.frames);
        EXPECT_EQ(3u, call.stride);
    }
    for (UInt32 i = 0; i < 15; ++i)
        EXPECT_EQ(static_cast<Float32>(i) + 1.0f, output[0][i]);
}

TEST_F(AuProbeHost, SeparateBuffersGiveEachKernelItsBufferAndStrideOne)
{
    Start(2, false, true);
    RenderFrames(7);
    ASSERT_EQ(2u, gLog.calls.size());
    for (UInt32 c = 0; c < 2; ++c) {
        const KernelCall& call = gLog.calls[c];
        EXPECT_EQ(input.offered.at(c), call.source);
        EXPECT_EQ(call.source, call.destination) << "in place: the input buffers are written over";
        EXPECT_EQ(1u, call.stride);
        for (UInt32 i = 0; i < 7; ++i)
            EXPECT_EQ(static_cast<Float32>(i) + 1.0f, output[c][i]) << "then copied to the host's buffers";
    }
}

TEST_F(AuProbeHost, ScheduledChangesSliceTheCallAtTheirOffsets)
{
    Start(2, false, false);
    auto immediate = [](UInt32 offset, Float32 value) {
        AudioUnitParameterEvent event{};
        event.eventType = kParameterEvent_Immediate;
        event.eventValues.immediate.bufferOffset = offset;
        event.eventValues.immediate.value = value;
        return event;
    };
    const AudioUnitParameterEvent events[] = {immediate(30, 3.0f), immediate(10, 1.0f), immediate(10, 2.0f),
                                              immediate(0, 0.5f),  immediate(70, 8.0f), immediate(50, 9.0f)};
    ASSERT_EQ(noErr, AudioUnitScheduleParameters(unit, events, 6));
    RenderFrames(50);
    struct Slice {
        UInt32 start, frames;
        Float32 parameter;
    };
    const Slice slices[] = {{0, 10, 0.5f}, {10, 20, 2.0f}, {30, 20, 3.0f}};
    ASSERT_EQ(6u, gLog.calls.size());
    for (std::size_t s = 0; s < 3; ++s) {
        for (UInt32 c = 0; c < 2; ++c) {
            const KernelCall& call = gLog.calls[2 * s + c];
            SCOPED_TRACE(::testing::Message() << "slice " << s << " channel " << c);
            EXPECT_EQ(c, call.channel);
            EXPECT_EQ(static_cast<const Float32*>(input.offered.at(c)) + slices[s].start, call.source);
            EXPECT_EQ(output[c].data() + slices[s].start, call.destination);
            EXPECT_EQ(slices[s].frames, call.frames);
            EXPECT_EQ(slices[s].parameter, call.parameter);
        }
    }
    AudioUnitParameterValue after = 0.0f;
    ASSERT_EQ(noErr, AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &after));
    EXPECT_EQ(8.0f, after) << "changes at or past the end are made after the call, in offset order";
}

TEST_F(AuProbeHost, AZeroFrameCallStillCallsEveryKernelOnce)
{
    Start(3, false, true);
    RenderFrames(0);
    ASSERT_EQ(3u, gLog.calls.size());
    for (const KernelCall& call : gLog.calls)
        EXPECT_EQ(0u, call.frames);
}

TEST_F(AuProbeHost, TheOutputIsSilentOnlyWhenEveryKernelLeavesItSo)
{
    struct Case {
        bool inPlace, clearSilence;
        bool silentOut;
        Float32 firstSample;
    };
    const Case cases[] = {
        {false, false, true, 0.0f}, // flagged silent and cleared
        {true, false, true, 1.0f},  // flagged silent, the kernel's output kept
        {false, true, false, 1.0f}, // a kernel that makes sound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "in place " << c.inPlace << ", kernel clears " << c.clearSilence);
        TearDown();
        SetUp();
        Start(2, false, c.inPlace);
        gLog.clearSilence = c.clearSilence;
        input.silent = true;
        const AudioUnitRenderActionFlags flags = RenderFrames(4);
        EXPECT_EQ(c.silentOut, (flags & kAudioUnitRenderAction_OutputIsSilence) != 0);
        ASSERT_EQ(2u, gLog.calls.size());
        EXPECT_TRUE(gLog.calls[0].silence) << "each kernel is told its input is silent";
        EXPECT_EQ(c.firstSample, output[1][0]);
    }
}

TEST_F(AuProbeHost, WithATailSilenceIsBelievedOnlyOnceTheTailHasPassed)
{
    gLog.tailSeconds = 0.01; // 10 frames at 1 kHz
    Start(1, false, false, 1000.0);
    input.silent = true;
    const bool expected[] = {false, false, false, true, true};
    for (bool silent : expected)
        EXPECT_EQ(silent, (RenderFrames(4) & kAudioUnitRenderAction_OutputIsSilence) != 0);
    input.silent = false;
    EXPECT_EQ(0u, RenderFrames(4) & kAudioUnitRenderAction_OutputIsSilence);
    input.silent = true;
    EXPECT_EQ(0u, RenderFrames(4) & kAudioUnitRenderAction_OutputIsSilence) << "sound restarts the tail";
}

TEST_F(AuProbeHost, BypassCallsNoKernel)
{
    Start(2, true, false);
    const UInt32 on = 1;
    ASSERT_EQ(noErr,
              AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, sizeof on));
    RenderFrames(6);
    EXPECT_TRUE(gLog.calls.empty());
    for (UInt32 i = 0; i < 12; ++i)
        EXPECT_EQ(static_cast<Float32>(i), output[0][i]);
    gLog.resets.clear();
    const UInt32 off = 0;
    ASSERT_EQ(noErr,
              AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &off, sizeof off));
    EXPECT_EQ((std::vector<UInt32>{0, 1}), gLog.resets);
}

TEST_F(AuProbeHost, ACallbackThatSpoilsTheBufferListIsRefused)
{
    Start(2, false, false);
    struct Spoiler {
        static OSStatus Callback(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                                 AudioBufferList* data)
        {
            data->mBuffers[1].mData = nullptr;
            return noErr;
        }
    };
    const AURenderCallbackStruct callback{&Spoiler::Callback, nullptr};
    ASSERT_EQ(noErr, AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                          &callback, sizeof callback));
    std::vector<Float32> left(8), right(8);
    AUBufferListHolder holder(2);
    holder.List().mBuffers[0] = AudioBuffer{1, 32, left.data()};
    holder.List().mBuffers[1] = AudioBuffer{1, 32, right.data()};
    AudioTimeStamp timeStamp{};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(paramErr, AudioUnitRender(unit, &flags, &timeStamp, 0, 8, &holder.List()));
    EXPECT_TRUE(gLog.calls.empty());
}

TEST(AuComponentHost, AnOpenThatFailsLeavesNoInstance)
{
    struct Refusing {
        static ComponentResult Entry(ComponentParameters*, Handle) { return -4321; }
    };
    struct Forgetful {
        static ComponentResult Entry(ComponentParameters*, Handle) { return noErr; }
    };
    ComponentInstance instance = reinterpret_cast<ComponentInstance>(1);
    EXPECT_EQ(-4321, OpenAComponentInstance(&Refusing::Entry, AudioComponentDescription{}, &instance));
    EXPECT_EQ(nullptr, instance);
    EXPECT_EQ(badComponentInstance, OpenAComponentInstance(&Forgetful::Entry, AudioComponentDescription{}, &instance))
        << "an open that sets no storage";
    EXPECT_EQ(nullptr, instance);
    EXPECT_EQ(paramErr, OpenAComponentInstance(nullptr, AudioComponentDescription{}, &instance));
}

} // namespace

// Rendering through the built library, compared bit for bit with the engine's
// channel loop run directly: the kernels draw their words from rand() in
// channel order, so a test that seeds rand() first knows them. One render is
// held against the golden vectors instead, which share no code with either.
#include "au_test.h"

#include <cmath>
#include <limits>
#include <string>

namespace autest {
namespace {

const Parameters kShaped{0.2f, 0.9f, 0.35f, 0.7f};

std::string BuffersName(Buffers buffers)
{
    switch (buffers) {
    case Buffers::Host:
        return "host buffers";
    case Buffers::Unit:
        return "the unit's buffers";
    case Buffers::HostInPlace:
        return "host buffers as input too";
    }
    return "?";
}

// The values with one of them changed.
Parameters With(Parameters values, std::size_t id, float value)
{
    values[id] = value;
    return values;
}

// Events for the global parameters.
AudioUnitParameterEvent GlobalEvent(AudioUnitParameterID id, AUParameterEventType type)
{
    AudioUnitParameterEvent event{};
    event.scope = kAudioUnitScope_Global;
    event.parameter = id;
    event.eventType = type;
    return event;
}

AudioUnitParameterEvent Immediate(AudioUnitParameterID id, UInt32 offset, float value)
{
    AudioUnitParameterEvent event = GlobalEvent(id, kParameterEvent_Immediate);
    event.eventValues.immediate.bufferOffset = offset;
    event.eventValues.immediate.value = value;
    return event;
}

AudioUnitParameterEvent Ramp(AudioUnitParameterID id, SInt32 start, UInt32 duration, float from, float to)
{
    AudioUnitParameterEvent event = GlobalEvent(id, kParameterEvent_Ramped);
    event.eventValues.ramp = {start, duration, from, to};
    return event;
}

// An initialised instance with its input attached, and the oracle that
// matches it.
struct Rig {
    Rig(double rate, UInt32 channels, bool interleaved, bool inPlace, std::size_t frames, unsigned seed,
        const Parameters& values = kShaped)
        : format(FloatFormat(rate, channels, interleaved)), input(Signals(channels, frames, seed)), source(input),
          oracle(channels, seed), rate(rate), values(values)
    {
        EXPECT_EQ(noErr, unit.SetFormat(rate, channels, interleaved));
        EXPECT_EQ(noErr, unit.SetParameters(values));
        EXPECT_EQ(noErr, unit.Set(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, UInt32{inPlace}));
        EXPECT_EQ(noErr, unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{4096}));
        EXPECT_EQ(noErr, source.Attach(unit));
        std::srand(seed);
        EXPECT_EQ(noErr, AudioUnitInitialize(unit));
    }

    Rendered Next(UInt32 frames, Buffers buffers = Buffers::Host)
    {
        return Render(unit, source, format, frames, buffers);
    }
    Channels Expected(std::size_t frames) { return Expected({{frames, values}}); }
    // The oracle's output for the next stretches of the input, each with its
    // own values.
    Channels Expected(std::initializer_list<std::pair<std::size_t, Parameters>> stretches)
    {
        Channels out;
        for (const auto& [frames, stretchValues] : stretches) {
            Append(out, oracle.Process(rate, stretchValues, input, done, frames));
            done += frames;
        }
        return out;
    }

    Unit unit;
    AudioStreamBasicDescription format;
    Channels input;
    Source source;
    Oracle oracle;
    double rate;
    Parameters values;
    std::size_t done = 0;
};

TEST(AuRender, EveryLayoutMatchesTheKernelsRunDirectly)
{
    const UInt32 blocks[] = {64, 1, 300, 0, 1156, 219};
    std::size_t total = 0;
    for (UInt32 frames : blocks)
        total += frames;
    for (UInt32 channels : {1u, 2u, 6u}) {
        for (bool interleaved : {false, true}) {
            for (bool inPlace : {true, false}) {
                for (Buffers buffers : {Buffers::Host, Buffers::Unit, Buffers::HostInPlace}) {
                    SCOPED_TRACE(::testing::Message()
                                 << channels << " channels, " << (interleaved ? "interleaved" : "one buffer each")
                                 << ", " << (inPlace ? "in place" : "not in place") << ", " << BuffersName(buffers));
                    Rig rig(48000.0, channels, interleaved, inPlace, total, 40 + channels);
                    for (UInt32 frames : blocks) {
                        const Rendered out = rig.Next(frames, buffers);
                        ASSERT_EQ(noErr, out.status) << frames << " frames";
                        EXPECT_EQ(0u, out.flags);
                        ASSERT_TRUE(SameBits(rig.Expected(frames), out.channels)) << frames << " frames";
                    }
                }
            }
        }
    }
}

#include "engine/golden/golden_au_render.inc"

std::vector<float> FromBits(const std::uint32_t* bits, std::size_t count)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = ostrelline::testing::fromBits32(bits[i]);
    return out;
}

// An oracle that shares no code with the unit: what the plain transcription
// (make_golden.py) gives for two channels, rendered through the bundle in
// calls of several sizes. The kernels' words come from rand() right after
// srand(1), which the vectors assume is glibc's.
TEST(AuRender, TheBundleReproducesTheGoldenVectors)
{
    std::srand(1);
    const int draws[] = {std::rand(), std::rand()};
    ASSERT_EQ(kAuRenderDraws[0], draws[0]) << "not the C runtime the vectors were written for";
    ASSERT_EQ(kAuRenderDraws[1], draws[1]) << "not the C runtime the vectors were written for";
    const std::size_t frames = std::size(kAuRenderIn0);
    const Channels input{FromBits(kAuRenderIn0, frames), FromBits(kAuRenderIn1, frames)};
    const Channels expected{FromBits(kAuRenderOut0, frames), FromBits(kAuRenderOut1, frames)};
    Parameters values;
    for (std::size_t p = 0; p < 4; ++p)
        values[p] = ostrelline::testing::fromBits32(kAuRenderParameters[p]);
    for (bool interleaved : {false, true}) {
        SCOPED_TRACE(interleaved ? "interleaved" : "one buffer each");
        Rig rig(kAuRenderRate, 2, interleaved, false, frames, 1, values);
        rig.input = input;
        rig.source = Source(rig.input);
        Channels out;
        for (UInt32 call : {64u, 1u, 300u, 0u, 335u}) {
            const Rendered rendered = rig.Next(call);
            ASSERT_EQ(noErr, rendered.status);
            Append(out, rendered.channels);
        }
        EXPECT_TRUE(SameBits(expected, out));
    }
}

TEST(AuRender, NeutralSettingsGiveTheInputBackAlmostExactly)
{
    Rig rig(44100.0, 2, false, true, 2048, 8, {0.5f, 0.5f, 0.5f, 0.5f});
    const Rendered out = rig.Next(2048);
    ASSERT_EQ(noErr, out.status);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < 2048; ++i) {
            const float in = rig.input[c][i];
            if (std::fabs(in) < 1e-20f)
                EXPECT_LT(std::fabs(out.channels[c][i]), 5.1e-8f) << "guarded silence stays tiny";
            else
                EXPECT_NEAR(in, out.channels[c][i], 1e-5f * std::fabs(in) + 1e-7f) << "channel " << c << " frame " << i;
        }
    }
}

TEST(AuRender, AScheduledChangeTakesEffectAtItsOffset)
{
    Rig rig(44100.0, 2, true, true, 1000, 9);
    // Scheduled out of order; equal offsets keep their order.
    const AudioUnitParameterEvent events[] = {
        Immediate(0, 250, 0.0f), Immediate(1, 100, 0.95f), Immediate(3, 100, 0.1f),
        Immediate(1, 100, 0.6f), Immediate(2, 0, 0.45f),   Immediate(2, 400, 0.8f),
    };
    ASSERT_EQ(noErr, AudioUnitScheduleParameters(rig.unit, events, 6));
    const Rendered out = rig.Next(400);
    ASSERT_EQ(noErr, out.status);

    const Parameters at0 = With(kShaped, 2, 0.45f);
    const Parameters at100 = With(With(at0, 1, 0.6f), 3, 0.1f);
    const Parameters at250 = With(at100, 0, 0.0f);
    EXPECT_TRUE(SameBits(rig.Expected({{100, at0}, {150, at100}, {150, at250}}), out.channels));

    // The change at the end of the call is made after it, for the next one.
    EXPECT_EQ(0.8f, rig.unit.Parameter(2));
    const Rendered next = rig.Next(100);
    ASSERT_EQ(noErr, next.status);
    EXPECT_TRUE(SameBits(rig.Expected({{100, With(at250, 2, 0.8f)}}), next.channels))
        << "scheduled changes are spent with their call";
}

TEST(AuRender, ARampStepsToItsStartValueAndThenToItsEndValue)
{
    Rig rig(44100.0, 1, false, false, 300, 10);
    const AudioUnitParameterEvent ramp = Ramp(3, 50, 100, 0.3f, 0.8f);
    ASSERT_EQ(noErr, AudioUnitScheduleParameters(rig.unit, &ramp, 1));
    const Rendered out = rig.Next(300);
    ASSERT_EQ(noErr, out.status);
    EXPECT_TRUE(SameBits(rig.Expected({{50, kShaped}, {100, With(kShaped, 3, 0.3f)}, {150, With(kShaped, 3, 0.8f)}}),
                         out.channels));
}

// A ramp from frame 50 to frame 450 over two calls of 300 frames: the end
// belongs to frame 150 of the second call, whether the host schedules the
// ramp once or again for the second call from where it has got to, as hosts
// that ramp across calls do.
TEST(AuRender, ARampPastTheEndOfTheCallCarriesItsEndIntoTheNextCall)
{
    for (bool scheduledAgain : {false, true}) {
        SCOPED_TRACE(scheduledAgain ? "scheduled again for the second call" : "scheduled once");
        Rig rig(44100.0, 1, false, false, 600, 11);
        AudioUnitParameterEvent ramp = Ramp(3, 50, 400, 0.3f, 0.8f);
        ASSERT_EQ(noErr, AudioUnitScheduleParameters(rig.unit, &ramp, 1));
        const Rendered first = rig.Next(300);
        ASSERT_EQ(noErr, first.status);
        EXPECT_TRUE(SameBits(rig.Expected({{50, kShaped}, {250, With(kShaped, 3, 0.3f)}}), first.channels));
        EXPECT_EQ(0.3f, rig.unit.Parameter(3)) << "the end value is not reached within the first call";

        // Scheduled again, the ramp steps at offset 0 to the value it has reached.
        float reached = 0.3f;
        if (scheduledAgain) {
            ramp.eventValues.ramp.startBufferOffset = -250;
            ASSERT_EQ(noErr, AudioUnitScheduleParameters(rig.unit, &ramp, 1));
            reached = static_cast<float>(0.3f + (static_cast<double>(0.8f) - 0.3f) * (250.0 / 400.0));
        }
        const Rendered second = rig.Next(300);
        ASSERT_EQ(noErr, second.status);
        EXPECT_TRUE(
            SameBits(rig.Expected({{150, With(kShaped, 3, reached)}, {150, With(kShaped, 3, 0.8f)}}), second.channels));
        EXPECT_EQ(0.8f, rig.unit.Parameter(3));

        const Rendered third = rig.Next(0);
        ASSERT_EQ(noErr, third.status);
        EXPECT_EQ(0.8f, rig.unit.Parameter(3)) << "nothing of the ramp is left";
    }
}

// A reset, or an uninitialise and a new initialise, ends the timeline a ramp
// belonged to: its end, due in the next call, is not made there, and the
// parameter keeps the value it had reached.
TEST(AuRender, AResetOrUninitialiseDropsTheStepsARampCarried)
{
    for (bool uninitialise : {false, true}) {
        SCOPED_TRACE(uninitialise ? "uninitialised and initialised again" : "reset");
        Rig rig(44100.0, 1, false, false, 600, 14);
        const AudioUnitParameterEvent ramp = Ramp(3, 50, 400, 0.3f, 0.8f);
        ASSERT_EQ(noErr, AudioUnitScheduleParameters(rig.unit, &ramp, 1));
        const Rendered first = rig.Next(300);
        ASSERT_EQ(noErr, first.status);
        EXPECT_TRUE(SameBits(rig.Expected({{50, kShaped}, {250, With(kShaped, 3, 0.3f)}}), first.channels));

        const unsigned seed = 15;
        std::srand(seed);
        if (uninitialise) {
            ASSERT_EQ(noErr, AudioUnitUninitialize(rig.unit));
            ASSERT_EQ(noErr, AudioUnitInitialize(rig.unit));
        } else {
            ASSERT_EQ(noErr, AudioUnitReset(rig.unit, kAudioUnitScope_Global, 0));
        }
        rig.oracle.Reset(seed);
        const Rendered second = rig.Next(300);
        ASSERT_EQ(noErr, second.status);
        EXPECT_TRUE(SameBits(rig.Expected({{300, With(kShaped, 3, 0.3f)}}), second.channels));
        EXPECT_EQ(0.3f, rig.unit.Parameter(3)) << "the ramp's end was made after all";
    }
}

TEST(AuRender, BadScheduledEventsAreRefusedAndNoneOfTheCallIsKept)
{
    struct Case {
        const char* what;
        AudioUnitParameterEvent bad;
        OSStatus expected;
    };
    const AudioUnitParameterEvent good = Immediate(0, 10, 0.9f);
    auto with = [&good](auto change) {
        AudioUnitParameterEvent e = good;
        change(e);
        return e;
    };
    const Case cases[] = {
        {"scope 5", with([](auto& e) { e.scope = 5; }), kAudioUnitErr_InvalidScope},
        {"global element 1", with([](auto& e) { e.element = 1; }), kAudioUnitErr_InvalidElement},
        {"parameter 4", with([](auto& e) { e.parameter = 4; }), kAudioUnitErr_InvalidParameter},
        {"event type 3", with([](auto& e) { e.eventType = 3; }), paramErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(44100.0, 2, false, true, 64, 12);
        const AudioUnitParameterEvent events[] = {good, c.bad};
        EXPECT_EQ(c.expected, AudioUnitScheduleParameters(rig.unit, events, 2));
        const Rendered out = rig.Next(64);
        ASSERT_EQ(noErr, out.status);
        EXPECT_TRUE(SameBits(rig.Expected(64), out.channels));
        EXPECT_EQ(kShaped[0], rig.unit.Parameter(0));
    }
    Unit unit;
    EXPECT_EQ(paramErr, AudioUnitScheduleParameters(unit, nullptr, 1));
    EXPECT_EQ(noErr, AudioUnitScheduleParameters(unit, nullptr, 0));
}

TEST(AuRender, BypassPassesTheInputThroughAndSwitchingItOffResetsTheKernels)
{
    for (bool inPlace : {true, false}) {
        for (Buffers buffers : {Buffers::Host, Buffers::Unit, Buffers::HostInPlace}) {
            SCOPED_TRACE(::testing::Message() << (inPlace ? "in place, " : "not in place, ") << BuffersName(buffers));
            Rig rig(44100.0, 2, false, inPlace, 900, 13);
            Rendered out = rig.Next(300, buffers);
            ASSERT_EQ(noErr, out.status);
            ASSERT_TRUE(SameBits(rig.Expected(300), out.channels));

            ASSERT_EQ(noErr, rig.unit.Set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}));
            rig.source.markSilent = true;
            out = rig.Next(300, buffers);
            ASSERT_EQ(noErr, out.status);
            EXPECT_EQ(kAudioUnitRenderAction_OutputIsSilence, out.flags) << "the silence flag passes through too";
            EXPECT_TRUE(SameBits(Slice(rig.input, 300, 300), out.channels));
            rig.source.markSilent = false;

            std::srand(14);
            ASSERT_EQ(noErr, rig.unit.Set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{0}));
            rig.oracle.Reset(14);
            out = rig.Next(300, buffers);
            ASSERT_EQ(noErr, out.status);
            EXPECT_TRUE(SameBits(rig.oracle.Process(44100.0, kShaped, rig.input, 600, 300), out.channels));
        }
    }
}

TEST(AuRender, ParameterChangesScheduledWhileBypassedAreKept)
{
    Rig rig(44100.0, 1, false, true, 64, 15);
    ASSERT_EQ(noErr, rig.unit.Set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}));
    const AudioUnitParameterEvent event = Immediate(1, 20, 0.05f);
    ASSERT_EQ(noErr, AudioUnitScheduleParameters(rig.unit, &event, 1));
    ASSERT_EQ(noErr, rig.Next(64).status);
    EXPECT_EQ(0.05f, rig.unit.Parameter(1));
}

TEST(AuRender, AResetRequestRedrawsEveryWord)
{
    const std::pair<AudioUnitScope, AudioUnitElement> targets[] = {
        {kAudioUnitScope_Global, 0}, {kAudioUnitScope_Output, 0}, {kAudioUnitScope_Input, 7}, {9, 9}};
    for (const auto& target : targets) {
        SCOPED_TRACE(::testing::Message() << "scope " << target.first << " element " << target.second);
        Rig rig(22050.0, 3, true, true, 400, 16);
        ASSERT_EQ(noErr, rig.Next(200).status);
        const std::uint32_t before = rig.oracle.States()[0].noise;
        std::srand(17);
        ASSERT_EQ(noErr, AudioUnitReset(rig.unit, target.first, target.second));
        rig.oracle.Reset(17);
        EXPECT_NE(before, rig.oracle.States()[0].noise);
        const Rendered out = rig.Next(200);
        ASSERT_EQ(noErr, out.status);
        EXPECT_TRUE(SameBits(rig.oracle.Process(22050.0, kShaped, rig.input, 200, 200), out.channels));
    }
}

TEST(AuRender, SilentInputIsMarkedSilentAndClearedUnlessProcessedInPlace)
{
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "not in place");
        Rig rig(44100.0, 2, false, inPlace, 600, 18);
        rig.input.assign(2, std::vector<float>(600, 0.0f));
        rig.source = Source(rig.input);
        rig.source.markSilent = true;
        const Rendered silent = rig.Next(300);
        ASSERT_EQ(noErr, silent.status);
        EXPECT_EQ(kAudioUnitRenderAction_OutputIsSilence, silent.flags);
        const Channels kernelOutput = rig.Expected(300);
        if (inPlace) {
            EXPECT_TRUE(SameBits(kernelOutput, silent.channels)) << "what the kernels wrote stays";
            EXPECT_NE(0.0f, silent.channels[0][0]) << "guarded silence is a tiny signal";
        } else {
            EXPECT_TRUE(SameBits(Channels(2, std::vector<float>(300, 0.0f)), silent.channels));
        }
        rig.source.markSilent = false;
        const Rendered sound = rig.Next(300);
        ASSERT_EQ(noErr, sound.status);
        EXPECT_EQ(0u, sound.flags);
        EXPECT_TRUE(SameBits(rig.Expected(300), sound.channels)) << "the kernels ran on through the silence";
    }
}

TEST(AuRender, RequestsThatCannotBeRenderedSafelyAreRefused)
{
    Rig rig(44100.0, 2, false, false, 5000, 20);
    AudioTimeStamp timeStamp{};
    AudioUnitRenderActionFlags flags = 0;
    std::vector<float> left(64), right(64);
    AUBufferListHolder holder(2);
    AudioBufferList& list = holder.List();
    auto reset = [&] {
        list.mNumberBuffers = 2;
        list.mBuffers[0] = AudioBuffer{1, 64 * 4, left.data()};
        list.mBuffers[1] = AudioBuffer{1, 64 * 4, right.data()};
    };
    reset();
    EXPECT_EQ(noErr, AudioUnitRender(rig.unit, &flags, &timeStamp, 0, 64, &list));
    reset();
    EXPECT_EQ(kAudioUnitErr_InvalidElement, AudioUnitRender(rig.unit, &flags, &timeStamp, 1, 64, &list));
    reset();
    EXPECT_EQ(paramErr, AudioUnitRender(rig.unit, &flags, &timeStamp, 0, 65, &list)) << "buffers too small";
    reset();
    list.mNumberBuffers = 1;
    EXPECT_EQ(paramErr, AudioUnitRender(rig.unit, &flags, &timeStamp, 0, 64, &list)) << "one buffer for two channels";
    reset();
    list.mBuffers[1].mData = nullptr;
    EXPECT_EQ(paramErr, AudioUnitRender(rig.unit, &flags, &timeStamp, 0, 64, &list)) << "one buffer missing";
    reset();
    EXPECT_EQ(paramErr, AudioUnitRender(rig.unit, nullptr, &timeStamp, 0, 64, &list));
    EXPECT_EQ(paramErr, AudioUnitRender(rig.unit, &flags, nullptr, 0, 64, &list));
    EXPECT_EQ(paramErr, AudioUnitRender(rig.unit, &flags, &timeStamp, 0, 64, nullptr));
    EXPECT_EQ(kAudioUnitErr_TooManyFramesToProcess, rig.Next(4097).status);
    EXPECT_EQ(noErr, rig.Next(4096).status) << "a call of the maximum slice";

    const AURenderCallbackStruct none{nullptr, nullptr};
    ASSERT_EQ(noErr, rig.unit.Set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, none));
    reset();
    EXPECT_EQ(kAudioUnitErr_NoConnection, AudioUnitRender(rig.unit, &flags, &timeStamp, 0, 64, &list));
}

} // namespace
} // namespace autest

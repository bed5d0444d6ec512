// Every selector called as a careless or stale host calls it: scopes, elements,
// parameter ids and busses outside what the unit has (-1, the count, one past
// it, 2^31 - 1), null pointers where a host may pass them, sizes of 0 and
// past any real buffer, slices and channel counts no allocation should be
// made for, before initialisation and after. Each must get its error, and the
// unit must then render bit for bit what the kernels run directly give.
#include "au_test.h"

#include <functional>
#include <limits>

namespace autest {
namespace {

constexpr UInt32 kLargest31 = 0x7FFFFFFFu;
constexpr UInt32 kMinusOne = 0xFFFFFFFFu;

// Five scopes (global, input, output, group, part), one element in each of
// the first three, four parameters.
const UInt32 kBadScopes[] = {kMinusOne, 5, 6, kLargest31};
const UInt32 kBadElements[] = {kMinusOne, 1, 2, kLargest31};
const UInt32 kBadIds[] = {kMinusOne, 4, 5, kLargest31};
// The bound is 2^20 frames a slice and 64 channels a bus.
const UInt32 kBadSlices[] = {0, (1u << 20) + 1, kLargest31, kMinusOne};
const UInt32 kBadChannels[] = {65, 1000, kLargest31, kMinusOne};

struct Refusal {
    const char* what;
    const UInt32 (&values)[4];
    std::function<OSStatus(Unit&, UInt32)> call;
    OSStatus expected;
};

float gValue = 0.0f;
alignas(8) unsigned char gBytes[256];

void listener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}

AudioUnitParameterEvent EventFor(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element)
{
    AudioUnitParameterEvent event{};
    event.scope = scope;
    event.element = element;
    event.parameter = id;
    event.eventType = kParameterEvent_Immediate;
    event.eventValues.immediate = {0, 0.9f};
    return event;
}

OSStatus GetInto(Unit& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    UInt32 size = sizeof gBytes;
    return AudioUnitGetProperty(unit, id, scope, element, gBytes, &size);
}

const Refusal kRefusals[] = {
    {"get parameter id", kBadIds,
     [](Unit& u, UInt32 v) { return AudioUnitGetParameter(u, v, kAudioUnitScope_Global, 0, &gValue); },
     kAudioUnitErr_InvalidParameter},
    {"get parameter scope", kBadScopes, [](Unit& u, UInt32 v) { return AudioUnitGetParameter(u, 0, v, 0, &gValue); },
     kAudioUnitErr_InvalidScope},
    {"get parameter element", kBadElements,
     [](Unit& u, UInt32 v) { return AudioUnitGetParameter(u, 0, kAudioUnitScope_Global, v, &gValue); },
     kAudioUnitErr_InvalidElement},
    {"set parameter id", kBadIds,
     [](Unit& u, UInt32 v) { return AudioUnitSetParameter(u, v, kAudioUnitScope_Global, 0, 0.9f, 0); },
     kAudioUnitErr_InvalidParameter},
    {"set parameter scope", kBadScopes, [](Unit& u, UInt32 v) { return AudioUnitSetParameter(u, 0, v, 0, 0.9f, 0); },
     kAudioUnitErr_InvalidScope},
    {"set parameter element", kBadElements,
     [](Unit& u, UInt32 v) { return AudioUnitSetParameter(u, 0, kAudioUnitScope_Global, v, 0.9f, 0); },
     kAudioUnitErr_InvalidElement},
    {"schedule parameter id", kBadIds,
     [](Unit& u, UInt32 v) {
         const AudioUnitParameterEvent event = EventFor(v, kAudioUnitScope_Global, 0);
         return AudioUnitScheduleParameters(u, &event, 1);
     },
     kAudioUnitErr_InvalidParameter},
    {"schedule parameter scope", kBadScopes,
     [](Unit& u, UInt32 v) {
         const AudioUnitParameterEvent event = EventFor(0, v, 0);
         return AudioUnitScheduleParameters(u, &event, 1);
     },
     kAudioUnitErr_InvalidScope},
    {"schedule parameter element", kBadElements,
     [](Unit& u, UInt32 v) {
         const AudioUnitParameterEvent event = EventFor(0, kAudioUnitScope_Global, v);
         return AudioUnitScheduleParameters(u, &event, 1);
     },
     kAudioUnitErr_InvalidElement},
    {"schedule a count of events with none given", kBadIds,
     [](Unit& u, UInt32 v) { return AudioUnitScheduleParameters(u, nullptr, v); }, paramErr},
    {"parameter info id", kBadIds, [](Unit& u, UInt32 v) { return GetInto(u, kAudioUnitProperty_ParameterInfo, 0, v); },
     kAudioUnitErr_InvalidParameter},
    {"stream format info scope", kBadScopes,
     [](Unit& u, UInt32 v) {
         UInt32 size = 0;
         Boolean writable = false;
         return AudioUnitGetPropertyInfo(u, kAudioUnitProperty_StreamFormat, v, 0, &size, &writable);
     },
     kAudioUnitErr_InvalidScope},
    {"stream format info of an input element", kBadElements,
     [](Unit& u, UInt32 v) {
         return AudioUnitGetPropertyInfo(u, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, v, nullptr,
                                         nullptr);
     },
     kAudioUnitErr_InvalidElement},
    {"stream format of an output element", kBadElements,
     [](Unit& u, UInt32 v) { return GetInto(u, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, v); },
     kAudioUnitErr_InvalidElement},
    {"element count scope", kBadScopes,
     [](Unit& u, UInt32 v) { return GetInto(u, kAudioUnitProperty_ElementCount, v, 0); },
     kAudioUnitErr_InvalidScope},
    {"element name element", kBadElements,
     [](Unit& u, UInt32 v) { return GetInto(u, kAudioUnitProperty_ElementName, kAudioUnitScope_Input, v); },
     kAudioUnitErr_InvalidElement},
    {"sample rate of an input element", kBadElements,
     [](Unit& u, UInt32 v) { return u.Set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, v, 48000.0); },
     kAudioUnitErr_InvalidElement},
    {"render callback of an input element", kBadElements,
     [](Unit& u, UInt32 v) {
         return u.Set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, v, AURenderCallbackStruct{});
     },
     kAudioUnitErr_InvalidElement},
    {"maximum frames per slice", kBadSlices,
     [](Unit& u, UInt32 v) { return u.Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, v); },
     kAudioUnitErr_InvalidPropertyValue},
    {"maximum frames per slice, a size that is no UInt32", kBadSlices,
     [](Unit& u, UInt32 v) {
         const UInt32 frames = 4096;
         return AudioUnitSetProperty(u, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                                     v == 0 ? 2 : v);
     },
     kAudioUnitErr_InvalidPropertyValue},
    {"input channels, one buffer each", kBadChannels,
     [](Unit& u, UInt32 v) {
         return u.Set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, FloatFormat(44100.0, v, false));
     },
     kAudioUnitErr_FormatNotSupported},
    {"output channels, interleaved", kBadChannels,
     [](Unit& u, UInt32 v) {
         return u.Set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, FloatFormat(44100.0, v, true));
     },
     kAudioUnitErr_FormatNotSupported},
};

// Null pointers and sizes a host may pass, with the answer of each.
void CallWithNullsAndSizes(Unit& unit)
{
    EXPECT_EQ(paramErr, AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, gBytes,
                                             nullptr));
    UInt32 size = 0;
    EXPECT_EQ(paramErr,
              AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, gBytes, &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(noErr, AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, nullptr, &size));
    EXPECT_EQ(sizeof(Float64), size) << "a null buffer asks for the size";
    EXPECT_EQ(noErr, AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, nullptr,
                                              nullptr));
    EXPECT_EQ(paramErr, AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, nullptr));
    EXPECT_EQ(kAudioUnitErr_InvalidProperty, AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                                                  kAudioUnitScope_Global, 0, nullptr, 0));
    EXPECT_EQ(paramErr, AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                             nullptr, sizeof(UInt32)));
    EXPECT_EQ(paramErr, AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                             gBytes, 0));
    EXPECT_EQ(paramErr, AudioUnitAddPropertyListener(unit, kAudioUnitProperty_StreamFormat, nullptr, nullptr));
    EXPECT_EQ(noErr, AudioUnitRemovePropertyListener(unit, kAudioUnitProperty_StreamFormat, &listener));
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              unit.Set(kAudioUnitProperty_ElementName, kAudioUnitScope_Global, 0, CFStringRef{nullptr}));
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              unit.Set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, CFPropertyListRef{nullptr}));
}

// Render requests that cannot be met: busses the unit does not have, slices
// past its maximum, missing records.
void RenderWithBadArguments(Unit& unit, bool initialized)
{
    std::vector<float> left(64), right(64);
    AUBufferListHolder holder(2);
    AudioBufferList& list = holder.List();
    list.mNumberBuffers = 2;
    list.mBuffers[0] = AudioBuffer{1, 64 * 4, left.data()};
    list.mBuffers[1] = AudioBuffer{1, 64 * 4, right.data()};
    AudioTimeStamp timeStamp{};
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus uninitialized = kAudioUnitErr_Uninitialized;
    for (UInt32 bus : kBadElements)
        EXPECT_EQ(initialized ? kAudioUnitErr_InvalidElement : uninitialized,
                  AudioUnitRender(unit, &flags, &timeStamp, bus, 64, &list))
            << "bus " << bus;
    for (UInt32 frames : {4097u, (1u << 20) + 1, kLargest31, kMinusOne})
        EXPECT_EQ(initialized ? kAudioUnitErr_TooManyFramesToProcess : uninitialized,
                  AudioUnitRender(unit, &flags, &timeStamp, 0, frames, &list))
            << frames << " frames";
    EXPECT_EQ(paramErr, AudioUnitRender(unit, nullptr, &timeStamp, 0, 64, &list));
    EXPECT_EQ(paramErr, AudioUnitRender(unit, &flags, nullptr, 0, 64, &list));
    EXPECT_EQ(paramErr, AudioUnitRender(unit, &flags, &timeStamp, 0, 64, nullptr));
}

void CallEverythingWrongly(Unit& unit, bool initialized)
{
    for (const Refusal& r : kRefusals) {
        for (UInt32 value : r.values)
            EXPECT_EQ(r.expected, r.call(unit, value)) << r.what << ": " << value;
    }
    CallWithNullsAndSizes(unit);
    RenderWithBadArguments(unit, initialized);

    // Nothing the unit had was given up for any of it.
    UInt32 slice = 0;
    EXPECT_EQ(noErr, unit.Get(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, slice));
    EXPECT_EQ(4096u, slice);
    const AudioStreamBasicDescription stereo = FloatFormat(44100.0, 2, false);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        AudioStreamBasicDescription format{};
        EXPECT_EQ(noErr, unit.Get(kAudioUnitProperty_StreamFormat, scope, 0, format));
        EXPECT_EQ(0, std::memcmp(&format, &stereo, sizeof format)) << "scope " << scope;
    }
    for (AudioUnitParameterID id = 0; id < 4; ++id)
        EXPECT_EQ(0.5f, unit.Parameter(id));
}

TEST(AuBoundary, RequestsOutsideWhatTheUnitHasAreRefusedAndChangeNothing)
{
    constexpr unsigned kSeed = 4321;
    Unit unit;
    ASSERT_TRUE(unit);
    ASSERT_EQ(noErr, unit.SetFormat(44100.0, 2, false));
    ASSERT_EQ(noErr, unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{4096}));
    const Channels input = Signals(2, 6000, 3);
    Source source(input);
    ASSERT_EQ(noErr, source.Attach(unit));

    CallEverythingWrongly(unit, false);
    std::srand(kSeed);
    ASSERT_EQ(noErr, AudioUnitInitialize(unit));
    Oracle oracle(2, kSeed);
    const Parameters neutral{0.5f, 0.5f, 0.5f, 0.5f};
    const AudioStreamBasicDescription format = FloatFormat(44100.0, 2, false);
    Rendered first = Render(unit, source, format, 512);
    ASSERT_EQ(noErr, first.status);
    EXPECT_TRUE(SameBits(oracle.Process(44100.0, neutral, input, 0, 512), first.channels));

    CallEverythingWrongly(unit, true);
    for (UInt32 frames : {1u, 4096u, 0u, 300u}) {
        const std::size_t at = source.position();
        Rendered next = Render(unit, source, format, frames);
        ASSERT_EQ(noErr, next.status) << frames << " frames";
        EXPECT_TRUE(SameBits(oracle.Process(44100.0, neutral, input, at, frames), next.channels)) << frames;
    }
}

// The largest slice and the largest channel count are each taken, and a unit
// initialised at them renders; one frame or channel more is refused. (Both at
// once would be 512 MiB of buffers: the same sums, at a cost no test needs.)
TEST(AuBoundary, TheLargestSliceAndChannelCountAreTakenAndRender)
{
    struct Case {
        UInt32 channels;
        UInt32 slice;
    };
    for (const Case c : {Case{1, 1u << 20}, Case{64, 512}}) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, " << c.slice << " frames");
        Unit unit;
        EXPECT_EQ(kAudioUnitErr_FormatNotSupported, unit.SetFormat(44100.0, 65, true));
        ASSERT_EQ(noErr, unit.SetFormat(44100.0, c.channels, true));
        EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
                  unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, (1u << 20) + 1));
        ASSERT_EQ(noErr, unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, c.slice));
        const Channels input = Signals(c.channels, 4, 5);
        Source source(input);
        ASSERT_EQ(noErr, source.Attach(unit));
        ASSERT_EQ(noErr, AudioUnitInitialize(unit));
        EXPECT_EQ(noErr, Render(unit, source, FloatFormat(44100.0, c.channels, true), 4).status);
    }
}

} // namespace
} // namespace autest

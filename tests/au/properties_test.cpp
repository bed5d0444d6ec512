// The property rules a host meets: which scopes and elements each property
// answers in, its size, whether it is writable, and the codes for the rest.
#include "au_test.h"

#include <cmath>
#include <limits>
#include <vector>

namespace autest {
namespace {

struct InfoCase {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus status;
    UInt32 size;
    bool writable;
};

TEST(AuProperties, InfoForEachPropertyScopeAndElement)
{
    constexpr OSStatus ok = noErr;
    const InfoCase cases[] = {
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, ok, sizeof(CFPropertyListRef), true},
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 1, kAudioUnitErr_InvalidElement, 0, false},
        {kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, ok, sizeof(Float64), true},
        {kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, ok, sizeof(Float64), false},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, ok, sizeof(AudioStreamBasicDescription), true},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, ok, sizeof(AudioStreamBasicDescription), true},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, ok, sizeof(AudioStreamBasicDescription), false},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1, kAudioUnitErr_InvalidElement, 0, false},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Group, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ok, 16, false},
        {kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 9, ok, 16, false},
        {kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, ok, sizeof(AudioUnitParameterInfo), false},
        {kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, ok, sizeof(UInt32), false},
        {kAudioUnitProperty_ElementCount, 5, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, ok, sizeof(Float64), false},
        {kAudioUnitProperty_Latency, kAudioUnitScope_Output, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, ok, sizeof(Float64), false},
        {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, ok, sizeof(UInt32), true},
        {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, ok, sizeof(UInt32), true},
        {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 1, kAudioUnitErr_InvalidElement, 0, false},
        {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, ok, sizeof(UInt32), true},
        {kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, ok, sizeof(AURenderCallbackStruct), true},
        {kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Output, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 0, ok, sizeof(CFStringRef), true},
        {kAudioUnitProperty_ElementName, kAudioUnitScope_Output, 2, kAudioUnitErr_InvalidElement, 0, false},
        {kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, ok, sizeof(AUPreset), true},
        {kAudioUnitProperty_CPULoad, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_RenderQuality, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {12345, 99, 99, kAudioUnitErr_InvalidProperty, 0, false},
    };
    Unit unit;
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "property " << c.id << " scope " << c.scope << " element " << c.element);
        UInt32 size = 777;
        Boolean writable = 2;
        EXPECT_EQ(c.status, AudioUnitGetPropertyInfo(unit, c.id, c.scope, c.element, &size, &writable));
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(c.writable, writable != 0);
    }
    EXPECT_EQ(noErr, AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_Latency, 0, 0, nullptr, nullptr));
}

TEST(AuProperties, InitialisingFreezesTheStreamFormatsAndTheSliceSize)
{
    Unit unit;
    ASSERT_EQ(noErr, AudioUnitInitialize(unit));
    UInt32 size = 0;
    Boolean writable = true;
    ASSERT_EQ(noErr, AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &size,
                                              &writable));
    EXPECT_FALSE(writable);

    AudioStreamBasicDescription current{};
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, current));
    EXPECT_EQ(noErr, unit.Set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, current))
        << "the same format again is no change";
    EXPECT_EQ(kAudioUnitErr_PropertyNotWritable,
              unit.Set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, FloatFormat(48000.0, 2, false)));
    EXPECT_EQ(kAudioUnitErr_PropertyNotWritable,
              unit.Set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, Float64{48000.0}));

    UInt32 frames = 0;
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, frames));
    EXPECT_EQ(1156u, frames);
    EXPECT_EQ(noErr, unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, frames));
    EXPECT_EQ(kAudioUnitErr_Initialized,
              unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{4096}));

    ASSERT_EQ(noErr, AudioUnitUninitialize(unit));
    EXPECT_EQ(noErr, unit.Set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{4096}));
    EXPECT_EQ(noErr, unit.Set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, Float64{48000.0}));
    Float64 rate = 0.0;
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, rate));
    EXPECT_EQ(48000.0, rate) << "the global scope answers with the output";
}

TEST(AuProperties, OnlyThirtyTwoBitNativeFloatFormatsAreAccepted)
{
    struct Case {
        const char* what;
        AudioStreamBasicDescription format;
        OSStatus expected;
    };
    auto with = [](AudioStreamBasicDescription f, auto change) {
        change(f);
        return f;
    };
    const AudioStreamBasicDescription separate = FloatFormat(48000.0, 2, false);
    const AudioStreamBasicDescription interleaved = FloatFormat(48000.0, 2, true);
    const Case cases[] = {
        {"one buffer per channel", separate, noErr},
        {"interleaved", interleaved, noErr},
        {"eight interleaved channels", FloatFormat(44100.0, 8, true), noErr},
        {"16-bit integer",
         with(separate,
              [](auto& f) {
                  f.mFormatFlags =
                      kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
                  f.mBitsPerChannel = 16;
                  f.mBytesPerFrame = f.mBytesPerPacket = 2;
              }),
         kAudioUnitErr_FormatNotSupported},
        {"64-bit float",
         with(separate,
              [](auto& f) {
                  f.mBitsPerChannel = 64;
                  f.mBytesPerFrame = f.mBytesPerPacket = 8;
              }),
         kAudioUnitErr_FormatNotSupported},
        {"big-endian", with(separate, [](auto& f) { f.mFormatFlags |= kAudioFormatFlagIsBigEndian; }),
         kAudioUnitErr_FormatNotSupported},
        {"not linear PCM", with(separate, [](auto& f) { f.mFormatID = FourCharCodeFromText("aac "); }),
         kAudioUnitErr_FormatNotSupported},
        {"zero rate", with(separate, [](auto& f) { f.mSampleRate = 0.0; }), kAudioUnitErr_FormatNotSupported},
        {"negative rate", with(separate, [](auto& f) { f.mSampleRate = -44100.0; }), kAudioUnitErr_FormatNotSupported},
        {"NaN rate", with(separate, [](auto& f) { f.mSampleRate = std::numeric_limits<double>::quiet_NaN(); }),
         kAudioUnitErr_FormatNotSupported},
        {"interleaved frame size of one channel",
         with(interleaved, [](auto& f) { f.mBytesPerFrame = f.mBytesPerPacket = 4; }),
         kAudioUnitErr_FormatNotSupported},
        {"two frames per packet", with(separate, [](auto& f) { f.mFramesPerPacket = 2; }),
         kAudioUnitErr_FormatNotSupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit unit;
        EXPECT_EQ(c.expected, unit.Set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, c.format));
        AudioStreamBasicDescription now{};
        ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, now));
        const AudioStreamBasicDescription expected = c.expected == noErr ? c.format : FloatFormat(44100.0, 2, false);
        EXPECT_EQ(0, std::memcmp(&expected, &now, sizeof now));
    }
    Unit unit;
    EXPECT_EQ(kAudioUnitErr_FormatNotSupported,
              AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &separate, 20))
        << "a short record";
    EXPECT_EQ(kAudioUnitErr_InvalidScope,
              unit.Set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, separate));
}

TEST(AuProperties, ReadOnlyAndUnknownPropertiesRefuseASet)
{
    Unit unit;
    const UInt32 four = 4;
    const Float64 zero = 0.0;
    EXPECT_EQ(kAudioUnitErr_PropertyNotWritable, unit.Set(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, zero));
    EXPECT_EQ(kAudioUnitErr_PropertyNotWritable,
              unit.Set(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, zero));
    EXPECT_EQ(kAudioUnitErr_PropertyNotWritable,
              unit.Set(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, four));
    EXPECT_EQ(kAudioUnitErr_PropertyNotWritable,
              unit.Set(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, four));
    EXPECT_EQ(kAudioUnitErr_InvalidProperty,
              unit.Set(kAudioUnitProperty_RenderQuality, kAudioUnitScope_Global, 0, four));
    EXPECT_EQ(kAudioUnitErr_InvalidProperty, unit.Set(kAudioUnitProperty_CPULoad, kAudioUnitScope_Global, 0, zero));
    EXPECT_EQ(kAudioUnitErr_InvalidProperty,
              AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, 0, 0, nullptr, 0))
        << "nothing here can be removed";
    EXPECT_EQ(paramErr, AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, 0, 0, nullptr, 4));
    EXPECT_EQ(paramErr, AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, 0, 0, &four, 0));
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, 0, 0, &four, 2));
    AURenderCallbackStruct callback{};
    EXPECT_EQ(kAudioUnitErr_InvalidProperty,
              unit.Get(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, callback))
        << "the callback is written, never read back";
}

TEST(AuProperties, GetsFollowTheSizeTheHostGives)
{
    Unit unit;
    AudioStreamBasicDescription format{};
    UInt32 size = 0;
    EXPECT_EQ(paramErr,
              AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size));
    EXPECT_EQ(paramErr,
              AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, nullptr));
    EXPECT_EQ(noErr,
              AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, nullptr, &size));
    EXPECT_EQ(sizeof format, size) << "no buffer asks for the size";

    Float64 rateOnly = 0.0;
    size = sizeof rateOnly;
    ASSERT_EQ(noErr,
              AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &rateOnly, &size));
    EXPECT_EQ(sizeof rateOnly, size) << "a short buffer gets as much as fits";
    EXPECT_EQ(44100.0, rateOnly);

    UInt32 count = 0;
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_ElementCount, kAudioUnitScope_Global, 0, count));
    EXPECT_EQ(1u, count);
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, count));
    EXPECT_EQ(1u, count);
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 7, count));
    EXPECT_EQ(1u, count);
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_ElementCount, kAudioUnitScope_Group, 0, count));
    EXPECT_EQ(0u, count);
}

TEST(AuProperties, BypassAndInPlaceProcessingAreGlobalSwitches)
{
    Unit unit;
    UInt32 value = 7;
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, value));
    EXPECT_EQ(1u, value) << "in place unless the host says otherwise";
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, value));
    EXPECT_EQ(0u, value);
    ASSERT_EQ(noErr, unit.Set(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, UInt32{0}));
    ASSERT_EQ(noErr, unit.Set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{5}));
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, value));
    EXPECT_EQ(0u, value);
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, value));
    EXPECT_EQ(1u, value);
    EXPECT_EQ(kAudioUnitErr_InvalidProperty,
              unit.Set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Output, 0, UInt32{0}));

    std::srand(3);
    const int next = std::rand();
    std::srand(3);
    ASSERT_EQ(noErr, unit.Set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{0}));
    EXPECT_EQ(next, std::rand()) << "switching bypass off resets nothing before initialisation";
}

struct Notes {
    std::vector<AudioUnitPropertyID> seen;
    static void Listener(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement)
    {
        static_cast<Notes*>(refCon)->seen.push_back(id);
    }
};

TEST(AuProperties, APresetNamedByTheHostBecomesPresent)
{
    Unit unit;
    Notes notes;
    ASSERT_EQ(noErr, AudioUnitAddPropertyListener(unit, kAudioUnitProperty_PresentPreset, &Notes::Listener, &notes));

    AUPreset preset{};
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset));
    EXPECT_EQ(-1, preset.presetNumber);
    EXPECT_EQ("Untitled", CFStringGetText(preset.presetName));
    CFRelease(preset.presetName);

    CFStringRef name = CFStringCreateWithCString(nullptr, "Warm vocal", kCFStringEncodingUTF8);
    EXPECT_EQ(noErr, unit.Set(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, AUPreset{-1, name}));
    EXPECT_EQ(2, CFGetRetainCount(name)) << "the unit keeps its own reference";
    CFRelease(name);
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset));
    EXPECT_EQ("Warm vocal", CFStringGetText(preset.presetName));
    CFRelease(preset.presetName);
    EXPECT_EQ(std::vector<AudioUnitPropertyID>{kAudioUnitProperty_PresentPreset}, notes.seen);

    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              unit.Set(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, AUPreset{0, CFSTR("Factory")}))
        << "there are no factory presets";
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              unit.Set(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, AUPreset{-1, nullptr}));
    ASSERT_EQ(noErr, AudioUnitRemovePropertyListenerWithUserData(unit, kAudioUnitProperty_PresentPreset,
                                                                 &Notes::Listener, &notes));
    EXPECT_EQ(noErr,
              unit.Set(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, AUPreset{-1, CFSTR("Later")}));
    EXPECT_EQ(1u, notes.seen.size()) << "a removed listener hears nothing";
}

TEST(AuProperties, ElementsCanBeNamed)
{
    Unit unit;
    CFStringRef name = nullptr;
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              unit.Get(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0, name));
    ASSERT_EQ(noErr, unit.Set(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0, CFSTR("Side chain")));
    ASSERT_EQ(noErr, unit.Get(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0, name));
    EXPECT_EQ("Side chain", CFStringGetText(name));
    CFRelease(name);
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              unit.Set(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 0, CFStringRef{nullptr}));
    EXPECT_EQ(kAudioUnitErr_InvalidElement,
              unit.Set(kAudioUnitProperty_ElementName, kAudioUnitScope_Input, 3, CFSTR("x")));
}

} // namespace
} // namespace autest

// The four parameters as a host lists, reads and sets them.
#include "au_test.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace autest {
namespace {

constexpr UInt32 kReadWrite = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
constexpr UInt32 kReadWriteNamed = kReadWrite | kAudioUnitParameterFlag_HasCFNameString;

AudioUnitParameterInfo Sentinel()
{
    AudioUnitParameterInfo info;
    std::memset(&info, 0xA5, sizeof info);
    return info;
}

TEST(AuParameters, InformationForEveryScopeAndId)
{
    const char* names[] = {"High", "HMid", "LMid", "Bass"};
    const AudioUnitParameterInfo untouched = Sentinel();
    Unit unit;
    for (AudioUnitScope scope = 0; scope < 8; ++scope) {
        for (AudioUnitParameterID id = 0; id < 6; ++id) {
            SCOPED_TRACE(::testing::Message() << "scope " << scope << " id " << id);
            AudioUnitParameterInfo info = Sentinel();
            UInt32 size = sizeof info;
            const OSStatus status =
                AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, scope, id, &info, &size);
            if (scope != kAudioUnitScope_Global || id > 3) {
                EXPECT_EQ(kAudioUnitErr_InvalidParameter, status);
                EXPECT_EQ(kReadWrite, info.flags) << "the flags are written before the checks";
                EXPECT_EQ(0, std::memcmp(&untouched, &info, offsetof(AudioUnitParameterInfo, flags)))
                    << "nothing else is written";
                continue;
            }
            ASSERT_EQ(noErr, status);
            EXPECT_EQ(sizeof info, size);
            EXPECT_EQ(0xC8000000u, info.flags);
            EXPECT_STREQ(names[id], info.name);
            ASSERT_NE(nullptr, info.cfNameString);
            char text[16];
            ASSERT_TRUE(CFStringGetCString(info.cfNameString, text, sizeof text, kCFStringEncodingUTF8));
            EXPECT_STREQ(names[id], text);
            EXPECT_EQ(0u, info.flags & kAudioUnitParameterFlag_CFNameRelease) << "the host must not release it";
            EXPECT_EQ(kCFConstantRetainCount, CFGetRetainCount(info.cfNameString));
            EXPECT_EQ(kAudioUnitParameterUnit_Generic, info.unit);
            EXPECT_EQ(0.0f, info.minValue);
            EXPECT_EQ(1.0f, info.maxValue);
            EXPECT_EQ(0.5f, info.defaultValue);
            EXPECT_EQ(0, std::memcmp(&untouched.unitName, &info.unitName, sizeof info.unitName));
            EXPECT_EQ(untouched.clumpID, info.clumpID);
        }
    }
}

TEST(AuParameters, NoParameterHasValueStrings)
{
    Unit unit;
    for (AudioUnitScope scope = 0; scope < 5; ++scope) {
        for (AudioUnitParameterID id = 0; id < 5; ++id) {
            SCOPED_TRACE(::testing::Message() << "scope " << scope << " id " << id);
            UInt32 size = 1234;
            Boolean writable = true;
            EXPECT_EQ(
                kAudioUnitErr_InvalidProperty,
                AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterValueStrings, scope, id, &size, &writable));
            CFArrayRef strings = reinterpret_cast<CFArrayRef>(&size);
            UInt32 dataSize = sizeof strings;
            EXPECT_EQ(
                kAudioUnitErr_InvalidProperty,
                AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, scope, id, &strings, &dataSize));
            EXPECT_EQ(reinterpret_cast<CFArrayRef>(&size), strings) << "the out argument is left alone";
        }
    }
}

TEST(AuParameters, OnlyTheGlobalScopeListsParameters)
{
    Unit unit;
    AudioUnitParameterID ids[8] = {};
    UInt32 size = sizeof ids;
    ASSERT_EQ(noErr,
              AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size));
    ASSERT_EQ(4 * sizeof(AudioUnitParameterID), size);
    EXPECT_EQ(0u, ids[0]);
    EXPECT_EQ(1u, ids[1]);
    EXPECT_EQ(2u, ids[2]);
    EXPECT_EQ(3u, ids[3]);
    for (AudioUnitScope scope :
         {kAudioUnitScope_Input, kAudioUnitScope_Output, kAudioUnitScope_Group, kAudioUnitScope_Part}) {
        UInt32 listSize = 99;
        EXPECT_EQ(noErr,
                  AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, scope, 0, &listSize, nullptr));
        EXPECT_EQ(0u, listSize) << "scope " << scope;
    }
    UInt32 listSize = 0;
    EXPECT_EQ(kAudioUnitErr_InvalidScope,
              AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, 5, 0, &listSize, nullptr));
}

TEST(AuParameters, ValuesAreStoredAsTheyComeAndReadBackWhole)
{
    Unit unit;
    const float values[] = {0.0f,
                            1.0f,
                            0.123456789f,
                            1.75f,
                            -0.25f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity()};
    for (float value : values) {
        ASSERT_EQ(noErr, AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, value, 0));
        EXPECT_EQ(Bits(value), Bits(unit.Parameter(1)));
    }
    ASSERT_EQ(noErr, AudioUnitSetParameter(unit, 3, kAudioUnitScope_Global, 0, 0.9f, 17));
    EXPECT_EQ(0.9f, unit.Parameter(3)) << "a set with a buffer offset takes effect at once";
    EXPECT_EQ(0.5f, unit.Parameter(0));
}

TEST(AuParameters, GetsAndSetsOutsideTheFourAreRefused)
{
    struct Case {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus expected;
    };
    const Case cases[] = {
        {4, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidParameter},
        {0xFFFFFFFF, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidParameter},
        {0, kAudioUnitScope_Global, 1, kAudioUnitErr_InvalidElement},
        {0, 5, 0, kAudioUnitErr_InvalidScope},
        {0, kAudioUnitScope_Group, 0, kAudioUnitErr_InvalidElement},
        {0, kAudioUnitScope_Output, 1, kAudioUnitErr_InvalidElement},
    };
    Unit unit;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " scope " << c.scope << " element " << c.element);
        AudioUnitParameterValue value = 7.0f;
        EXPECT_EQ(c.expected, AudioUnitGetParameter(unit, c.id, c.scope, c.element, &value));
        EXPECT_EQ(7.0f, value);
        EXPECT_EQ(c.expected, AudioUnitSetParameter(unit, c.id, c.scope, c.element, 0.25f, 0));
    }
    AudioUnitParameterValue value = 7.0f;
    EXPECT_EQ(kAudioUnitErr_InvalidParameter, AudioUnitGetParameter(unit, 0, kAudioUnitScope_Input, 0, &value))
        << "the input scope has no parameters";
    EXPECT_EQ(paramErr, AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, nullptr));
}

TEST(AuParameters, ABusKeepsAParameterSetBeforeInitialisationOnly)
{
    Unit unit;
    ASSERT_EQ(noErr, AudioUnitSetParameter(unit, 9, kAudioUnitScope_Input, 0, 0.7f, 0));
    EXPECT_EQ(0.7f, unit.Parameter(9, kAudioUnitScope_Input));
    ASSERT_EQ(noErr, AudioUnitInitialize(unit));
    EXPECT_EQ(noErr, AudioUnitSetParameter(unit, 10, kAudioUnitScope_Input, 0, 0.2f, 0)) << "passes quietly";
    AudioUnitParameterValue value = 0.0f;
    EXPECT_EQ(kAudioUnitErr_InvalidParameter, AudioUnitGetParameter(unit, 10, kAudioUnitScope_Input, 0, &value));
    EXPECT_EQ(noErr, AudioUnitSetParameter(unit, 9, kAudioUnitScope_Input, 0, 0.3f, 0));
    EXPECT_EQ(0.3f, unit.Parameter(9, kAudioUnitScope_Input));
}

TEST(AuParameters, LatencyAndTailAreZeroSecondsAtEveryRate)
{
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 1.0}) {
        SCOPED_TRACE(rate);
        Unit unit;
        ASSERT_EQ(noErr, unit.SetFormat(rate, 2, false));
        for (AudioUnitPropertyID id : {kAudioUnitProperty_Latency, kAudioUnitProperty_TailTime}) {
            Float64 seconds = -1.0;
            ASSERT_EQ(noErr, unit.Get(id, kAudioUnitScope_Global, 0, seconds));
            EXPECT_EQ(0.0, seconds);
            EXPECT_FALSE(std::signbit(seconds));
            EXPECT_EQ(kAudioUnitErr_InvalidScope, unit.Get(id, kAudioUnitScope_Input, 0, seconds));
        }
    }
}

} // namespace
} // namespace autest

// What a host asks of an instance besides parameters and state: identity,
// capabilities, the defaults of every other opcode, and that two instances
// share nothing.
#include "vst_test_host.h"

#include <cmath>
#include <limits>

namespace vsttest {
namespace {

TEST_F(VstHost, IdentityStringsAreZeroFilledToTheirLimits)
{
    const struct {
        VstInt32 opcode;
        const char* text;
        std::size_t limit;
    } cases[] = {
        {effGetEffectName, "Ostrelline", 32},
        {effGetVendorString, "kestrabyte", 64},
        {effGetProductString, "kestrabyte Ostrelline", 64},
    };
    Instance e;
    for (const auto& c : cases) {
        VstIntPtr answer = 0;
        expectBoundedText(e.text(c.opcode, 0, &answer), c.text, c.limit, c.text);
        EXPECT_EQ(answer, 1) << c.text;
    }
}

TEST_F(VstHost, CanDoConfirmsExactlyItsThreeCapabilities)
{
    const struct {
        const char* text;
        VstIntPtr answer;
    } cases[] = {
        {"plugAsChannelInsert", 1},  {"plugAsSend", 1},        {"x2in2out", 1},   {"PlugAsSend", -1},
        {"plugAsSend ", -1},         {"plugAs", -1},           {"", -1},          {"bypass", -1},
        {"receiveVstMidiEvent", -1}, {"x2in2out2", -1},        {" x2in2out", -1}, {"PLUGASCHANNELINSERT", -1},
        {"sendVstEvents", -1},       {"receiveVstEvents", -1},
    };
    Instance e;
    for (const auto& c : cases) {
        std::string text = c.text;
        // -1 arrives sign-extended to the full width of the result.
        EXPECT_EQ(e.dispatch(effCanDo, 0, 0, text.data()), c.answer) << '"' << c.text << '"';
    }
    EXPECT_EQ(e.dispatch(effCanDo, 0, 0, nullptr), -1);
}

TEST_F(VstHost, QueriesLeftToTheDefaultsGiveTheirFixedAnswers)
{
    const struct {
        VstInt32 opcode;
        VstIntPtr value;
        VstIntPtr answer;
    } cases[] = {
        {effGetVendorVersion, 0, 1000},
        {effGetPlugCategory, 0, 1},
        {effGetVstVersion, 0, 2400},
        {effGetTailSize, 0, 0},
        {effGetInputProperties, 0, 0},
        {effGetOutputProperties, 0, 0},
        {effSetSpeakerArrangement, 0, 0},
        {effSetBypass, 1, 0},
        {effSetBypass, 0, 0},
        {effSetProcessPrecision, 0, 0},
        {effSetProcessPrecision, 1, 0},
        {effStartProcess, 0, 0},
        {effStopProcess, 0, 0},
        {effVendorSpecific, 0, 0},
        {effProcessEvents, 0, 0},
        {effGetNumMidiInputChannels, 0, 0},
        {effGetNumMidiOutputChannels, 0, 0},
        {effGetCurrentMidiProgram, 0, -1},
        {effSetTotalSampleToProcess, 12345, 12345},
        {effSetTotalSampleToProcess, 0, 0},
        {effIdentify, 0, 0x4E764566}, // 'N' 'v' 'E' 'f'
        {effEditGetRect, 0, 0},
        {effEditOpen, 0, 0},
        {effEditClose, 0, 0},
        {effEditIdle, 0, 0},
        {effEditKeyDown, 0, 0},
        {effEditKeyUp, 0, 0},
        {effSetEditKnobMode, 0, 0},
        {effOpen, 0, 0},
        {effSetSampleRate, 0, 0},
        {effSetBlockSize, 512, 0},
        {effMainsChanged, 1, 0},
        {effMainsChanged, 0, 0},
    };
    Instance e;
    for (const auto& c : cases) {
        Bytes b;
        EXPECT_EQ(e.dispatch(c.opcode, 0, c.value, b.text(), 48000.0f), c.answer) << "opcode " << c.opcode;
        EXPECT_TRUE(b.untouchedFrom(0)) << "opcode " << c.opcode << " wrote into the host's memory";
    }
}

TEST_F(VstHost, TheSpeakerArrangementQueryGivesNoArrangement)
{
    Instance e;
    int somewhere = 0;
    auto* input = reinterpret_cast<void*>(&somewhere);
    auto* output = reinterpret_cast<void*>(&somewhere);
    EXPECT_EQ(e.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output), 0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(e.dispatch(effGetSpeakerArrangement, 0, 0, nullptr), 0);
}

// Every number not given an answer above, deprecated or never assigned,
// answers 0 and leaves the host's memory alone.
TEST_F(VstHost, EveryOtherOpcodeAnswersZeroAndWritesNothing)
{
    const std::vector<VstInt32> answeredElsewhere = {effClose,
                                                     effSetProgramName,
                                                     effGetProgramName,
                                                     effGetParamLabel,
                                                     effGetParamDisplay,
                                                     effGetParamName,
                                                     effIdentify,
                                                     effGetChunk,
                                                     effSetChunk,
                                                     effCanBeAutomated,
                                                     effGetPlugCategory,
                                                     effGetEffectName,
                                                     effGetVendorString,
                                                     effGetProductString,
                                                     effGetVendorVersion,
                                                     effCanDo,
                                                     effGetVstVersion,
                                                     effGetCurrentMidiProgram,
                                                     effGetSpeakerArrangement};
    Instance e;
    std::vector<VstInt32> opcodes;
    for (VstInt32 n = 0; n < 128; ++n)
        opcodes.push_back(n);
    for (VstInt32 n : {-1, 1000, std::numeric_limits<VstInt32>::max(), std::numeric_limits<VstInt32>::min()})
        opcodes.push_back(n);
    for (VstInt32 opcode : opcodes) {
        if (std::find(answeredElsewhere.begin(), answeredElsewhere.end(), opcode) != answeredElsewhere.end())
            continue;
        Bytes b;
        EXPECT_EQ(e.dispatch(opcode, 0, 0, b.text(), 44100.0f), 0) << "opcode " << opcode;
        EXPECT_TRUE(b.untouchedFrom(0)) << "opcode " << opcode;
    }
    EXPECT_EQ(e.parameterBits(), (std::array<std::uint32_t, 4>{0x3F000000u, 0x3F000000u, 0x3F000000u, 0x3F000000u}));
    expectBoundedText(e.text(effGetProgramName), "Default", 24, "after every opcode");
}

TEST_F(VstHost, NullPointersWriteNothingAndDoNotCrash)
{
    Instance e;
    for (VstInt32 opcode : {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
                            effGetChunk, effSetChunk, effString2Parameter, effGetProgramNameIndexed, effGetEffectName,
                            effGetVendorString, effGetProductString, effGetInputProperties, effGetOutputProperties,
                            effGetParameterProperties, effGetSpeakerArrangement, effBeginLoadBank, effBeginLoadProgram})
        EXPECT_EQ(e.dispatch(opcode, 0, 16, nullptr), 0) << "opcode " << opcode;
    EXPECT_EQ(e.dispatch(effCanDo, 0, 0, nullptr), -1);
    expectBoundedText(e.text(effGetProgramName), "Default", 24, "after null pointers");
}

TEST_F(VstHost, NothingButTheVersionIsEverAskedOfTheHost)
{
    Instance e;
    ASSERT_EQ(hostCalls.size(), 1u);
    float left[64] = {}, right[64] = {};
    float* channels[2] = {left, right};
    for (VstIntPtr mains : {1, 0, 1}) {
        e.dispatch(effOpen);
        e.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
        e.dispatch(effSetBlockSize, 0, 64);
        e.dispatch(effMainsChanged, 0, mains);
        e.dispatch(effStartProcess);
        e->processReplacing(e.get(), channels, channels, 64);
        e.setParameter(0, 0.7f);
        e.dispatch(effStopProcess);
    }
    EXPECT_EQ(hostCalls.size(), 1u);
}

TEST_F(VstHost, TwoInstancesShareNothing)
{
    Instance a, b;
    a.setParameter(0, 0.9f);
    std::vector<unsigned char> block = littleEndianChunk({0.1f, 0.2f, 0.3f, 0.4f});
    b.dispatch(effSetChunk, 0, 16, block.data());
    std::string name = "Only mine";
    a.dispatch(effSetProgramName, 0, 0, name.data());
    EXPECT_EQ(a.parameterBits(),
              (std::array<std::uint32_t, 4>{toBits32(0.9f), toBits32(0.5f), toBits32(0.5f), toBits32(0.5f)}));
    EXPECT_EQ(b.parameterBits(),
              (std::array<std::uint32_t, 4>{toBits32(0.1f), toBits32(0.2f), toBits32(0.3f), toBits32(0.4f)}));
    expectBoundedText(b.text(effGetProgramName), "Default", 24, "the other instance's name");

    // Made one after the other, they drew different noise words, which
    // silence shows: the guard replaces every zero with a word-derived value.
    std::vector<double> silence(256, 0.0), outA(256), outB(256);
    double* in[2] = {silence.data(), silence.data()};
    double* toA[2] = {outA.data(), outA.data() + 128};
    double* toB[2] = {outB.data(), outB.data() + 128};
    a.setParameter(0, 0.5f);
    b.dispatch(effSetChunk, 0, 16, littleEndianChunk({0.5f, 0.5f, 0.5f, 0.5f}).data());
    a->processDoubleReplacing(a.get(), in, toA, 128);
    b->processDoubleReplacing(b.get(), in, toB, 128);
    EXPECT_NE(outA, outB);
    for (double v : outA) {
        EXPECT_GT(std::fabs(v), 1e-18);
        EXPECT_LT(std::fabs(v), 1e-7);
    }
}

} // namespace
} // namespace vsttest

// The interface layer on its own, under a probe plug-in that records what
// reaches it: the behaviour of the layer that Ostrelline's own answers hide
// (a plug-in that does take MIDI, one with programs, one that throws).
#include "audioeffectx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vst::AEffect;
using vst::VstInt32;
using vst::VstIntPtr;

// Filled by recordingHost, which gets no pointer to a fixture and so records into file-level
// vectors. hostValues grows in step with it: the same index in both belongs to one call.
std::vector<VstInt32> hostOpcodes;
std::vector<VstIntPtr> hostValues;

// Stands in for the host side of the interface. It answers 1 to every opcode, so a test learns
// what was asked from the recorded vectors, not from the reply.
VstIntPtr VST_CALLBACK recordingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float)
{
    hostOpcodes.push_back(opcode);
    hostValues.push_back(value);
    return 1;
}

// Lives outside Probe because it is read after the probe is gone. It is never reset, so a test
// compares it with a value taken beforehand.
int probesDestroyed = 0;

// Records what the layer passes on. Tests create it with new and never delete it: effClose does
// that, so neither the probe nor its AEffect may be touched afterwards.
struct Probe : vst::AudioEffectX {
    Probe(VstInt32 programs) : AudioEffectX(recordingHost, programs, 2) {}
    ~Probe() override { ++probesDestroyed; }

    void processReplacing(float**, float**, VstInt32) override {}
    VstInt32 canDo(const char* text) override
    {
        // Builds a std::string from the pointer, so a null text must be stopped before it gets
        // here.
        canDoAsked.push_back(text);
        return midiAnswer;
    }
    void close() override { closed = true; }
    void setProgram(VstInt32 program) override
    {
        programsSet.push_back(program);
        // The base call keeps the current program up to date, which a later effGetProgram reads
        // back.
        AudioEffectX::setProgram(program);
    }
    VstInt32 setChunk(void*, VstInt32 byteSize, bool isPreset) override
    {
        chunkSizes.push_back(byteSize);
        chunkPresets.push_back(isPreset);
        return 0;
    }
    void getParameterName(VstInt32, char* text) override
    {
        ++textCalls;
        std::strcpy(text, "x");
    }
    VstInt32 getVendorVersion() override { throw std::runtime_error("escapes the plug-in"); }

    VstInt32 midiAnswer = -1;
    bool closed = false;
    int textCalls = 0;
    std::vector<std::string> canDoAsked;
    std::vector<VstInt32> programsSet;
    std::vector<VstInt32> chunkSizes;
    std::vector<bool> chunkPresets;
};

// Calls through the AEffect's own function pointer, as a host does, so each test passes through
// the layer's dispatcher rather than calling Probe directly.
VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

class VstLayer : public testing::Test {
protected:
    void SetUp() override
    {
        hostOpcodes.clear();
        hostValues.clear();
    }
};

TEST_F(VstLayer, ResumeRequestsMidiOnlyWhenThePlugInSaysItTakesIt)
{
    const struct {
        VstInt32 answer;
        // Only an answer of exactly 1 counts as yes; 2 is there to catch a plain non-zero or
        // greater-than-zero test.
        bool requested;
    } cases[] = {{1, true}, {0, false}, {-1, false}, {2, false}};
    for (const auto& c : cases) {
        auto* probe = new Probe(0);
        probe->midiAnswer = c.answer;
        AEffect* e = probe->getAeffect();
        // SetUp runs once for the whole loop, so without this the request recorded for answer 1
        // would still be there when answer 0 expects none.
        hostOpcodes.clear();
        hostValues.clear();
        EXPECT_EQ(dispatch(e, vst::effMainsChanged, 0, 0), 0); // suspend asks nothing
        EXPECT_TRUE(probe->canDoAsked.empty());
        EXPECT_EQ(dispatch(e, vst::effMainsChanged, 0, 1), 0);
        ASSERT_EQ(probe->canDoAsked.size(), 1u);
        EXPECT_EQ(probe->canDoAsked[0], "receiveVstMidiEvent");
        if (c.requested) {
            ASSERT_EQ(hostOpcodes.size(), 1u) << c.answer;
            EXPECT_EQ(hostOpcodes[0], vst::audioMasterWantMidi);
            EXPECT_EQ(hostValues[0], 1);
        } else {
            EXPECT_TRUE(hostOpcodes.empty()) << c.answer;
        }
        dispatch(e, vst::effClose);
    }
}

TEST_F(VstLayer, CloseReachesThePlugInThenDeletesItAndAnswersOne)
{
    auto* probe = new Probe(0);
    AEffect* e = probe->getAeffect();
    const int before = probesDestroyed;
    EXPECT_EQ(dispatch(e, vst::effClose), 1);
    EXPECT_EQ(probesDestroyed, before + 1);
}

TEST_F(VstLayer, OnlyProgramNumbersInTheListArePassedOn)
{
    auto* probe = new Probe(3);
    AEffect* e = probe->getAeffect();
    EXPECT_EQ(e->numPrograms, 3);
    // With three programs the valid numbers are 0 to 2, so -1 and 3 sit just outside each end. The
    // reply is 0 whether or not the number is passed on; only programsSet tells them apart.
    for (VstIntPtr program : {VstIntPtr{-1}, VstIntPtr{0}, VstIntPtr{2}, VstIntPtr{3}, VstIntPtr{1000}})
        EXPECT_EQ(dispatch(e, vst::effSetProgram, 0, program), 0);
    EXPECT_EQ(probe->programsSet, (std::vector<VstInt32>{0, 2}));
    // 2 was the last number accepted, so the later 3 and 1000 left the current program alone.
    EXPECT_EQ(dispatch(e, vst::effGetProgram), 2);
    dispatch(e, vst::effClose);
}

TEST_F(VstLayer, NullTextsNeverReachThePlugIn)
{
    auto* probe = new Probe(0);
    AEffect* e = probe->getAeffect();
    EXPECT_EQ(dispatch(e, vst::effGetParamName, 0, 0, nullptr), 0);
    // The probe's own default answer is also -1, so the check that canDoAsked is empty is what
    // proves it was not consulted.
    EXPECT_EQ(dispatch(e, vst::effCanDo, 0, 0, nullptr), -1);
    EXPECT_EQ(probe->textCalls, 0);
    EXPECT_TRUE(probe->canDoAsked.empty());
    char name[9] = {};
    // The same opcode with a real buffer does reach the probe, so the zero count above comes from
    // the null pointer.
    EXPECT_EQ(dispatch(e, vst::effGetParamName, 0, 0, name), 0);
    EXPECT_EQ(probe->textCalls, 1);
    dispatch(e, vst::effClose);
}

TEST_F(VstLayer, ChunkSizesPastThe32BitRangeAreSaturatedNotWrapped)
{
    auto* probe = new Probe(0);
    AEffect* e = probe->getAeffect();
    unsigned char block[16] = {};
    dispatch(e, vst::effSetChunk, 0, 16, block);
    // A negative size arrives as -1, whatever its magnitude. Index 1 marks the chunk as a preset,
    // index 0 does not.
    dispatch(e, vst::effSetChunk, 1, -5, block);
    // A 32-bit VstIntPtr cannot hold a size past the range, so this case exists only on 64-bit
    // builds. The value is 0x4000000000000010: cut to its low 32 bits it would become 16, a
    // believable size, whereas saturation gives INT32_MAX.
    if (sizeof(VstIntPtr) == 8)
        dispatch(e, vst::effSetChunk, 0, static_cast<VstIntPtr>(INTPTR_MAX / 2 + 17), block);
    std::vector<VstInt32> expected = {16, -1};
    if (sizeof(VstIntPtr) == 8)
        expected.push_back(INT32_MAX);
    EXPECT_EQ(probe->chunkSizes, expected);
    EXPECT_FALSE(probe->chunkPresets[0]);
    EXPECT_TRUE(probe->chunkPresets[1]);
    dispatch(e, vst::effClose);
}

TEST_F(VstLayer, AnExceptionFromThePlugInStopsAtTheDispatcher)
{
    auto* probe = new Probe(0);
    AEffect* e = probe->getAeffect();
    EXPECT_EQ(dispatch(e, vst::effGetVendorVersion), 0);
    // The effect must still work after the exception was caught, and close normally.
    EXPECT_EQ(dispatch(e, vst::effClose), 1);
}

TEST_F(VstLayer, SpeakerArrangementQueryClearsBothHostPointersOrNeither)
{
    auto* probe = new Probe(0);
    AEffect* e = probe->getAeffect();
    int dummy = 0;
    // A recognisable non-null address that the test only compares and never reads through.
    auto* fake = reinterpret_cast<vst::VstSpeakerArrangement*>(&dummy);
    vst::VstSpeakerArrangement* input = fake;
    vst::VstSpeakerArrangement* output = fake;
    // The input pointer's address travels in value and the output's in ptr. The first two calls
    // each leave one out and must change nothing; only the third, with both, sets them to null.
    EXPECT_EQ(dispatch(e, vst::effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), nullptr), 0);
    EXPECT_EQ(input, fake);
    EXPECT_EQ(dispatch(e, vst::effGetSpeakerArrangement, 0, 0, &output), 0);
    EXPECT_EQ(output, fake);
    EXPECT_EQ(dispatch(e, vst::effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output), 0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
    dispatch(e, vst::effClose);
}

} // namespace

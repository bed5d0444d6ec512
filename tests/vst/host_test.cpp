// A host's view of the built plug-in: the deliverable of this build is
// loaded from its path (dlopen, or LoadLibrary under Wine), its entry looked
// up by name, and everything after that goes through the AEffect record, by
// opcode number and function pointer, exactly as a host does it. The record
// layout and numbers come from the shared interface header; nothing of the
// plug-in's own code is linked in. The engine is linked only as the reference
// that the audio must match bit for bit.
#include "loader/vst2.h"
#include "vst/interface/aeffect.h"

#include "engine/coefficients.h"
#include "engine/stereo.h"
#include "float_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>


using ostrelline::testing::fromBits32;
using ostrelline::testing::toBits32;

namespace {

using namespace vst;

// ---- loading ---------------------------------------------------------------

// Loaded once and kept for the process, as hosts keep a plug-in they scanned.
const ostrelline::loader::Vst2Library& plugin()
{
    static const ostrelline::loader::Vst2Library library(OSTRELLINE_PLUGIN_PATH);
    return library;
}

// ---- the host callback ------------------------------------------------------

struct HostCall {
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
};

std::vector<HostCall> hostCalls;
VstIntPtr hostVersion = 2400;

VstIntPtr VST_CALLBACK recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt)
{
    hostCalls.push_back({effect, opcode, index, value, ptr, opt});
    return opcode == audioMasterVersion ? hostVersion : 0;
}

// ---- one plug-in instance ---------------------------------------------------

constexpr unsigned char kUntouched = 0xAA;

struct Bytes {
    std::array<unsigned char, 200> data;
    Bytes() { data.fill(kUntouched); }
    char* text() { return reinterpret_cast<char*>(data.data()); }
    bool untouchedFrom(std::size_t at) const
    {
        return std::all_of(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(),
                           [](unsigned char b) { return b == kUntouched; });
    }
};

class Instance {
public:
    explicit Instance(PluginEntryProc entry = plugin().vstPluginMain()) : effect_(entry(recordingHost)) {}
    ~Instance()
    {
        if (effect_ != nullptr) {
            EXPECT_EQ(dispatch(effClose), 1);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* operator->() const { return effect_; }
    AEffect* get() const { return effect_; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const
    {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void setParameter(VstInt32 index, float value) const { effect_->setParameter(effect_, index, value); }
    float getParameter(VstInt32 index) const { return effect_->getParameter(effect_, index); }

    // A text query into a buffer larger than the interface's limit, so that
    // any byte written past the limit shows.
    Bytes text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr* answer = nullptr) const
    {
        Bytes b;
        const VstIntPtr a = dispatch(opcode, index, 0, b.text());
        if (answer != nullptr)
            *answer = a;
        return b;
    }

    std::vector<unsigned char> chunk(VstInt32 isPreset = 0, VstIntPtr* answer = nullptr) const
    {
        void* block = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, isPreset, 0, &block);
        if (answer != nullptr)
            *answer = size;
        if (block == nullptr || size <= 0)
            return {};
        const auto* bytes = static_cast<const unsigned char*>(block);
        return std::vector<unsigned char>(bytes, bytes + size);
    }

    std::array<std::uint32_t, 4> parameterBits() const
    {
        std::array<std::uint32_t, 4> bits{};
        for (VstInt32 i = 0; i < 4; ++i) {
            const float v = getParameter(i);
            std::memcpy(&bits[static_cast<std::size_t>(i)], &v, sizeof v);
        }
        return bits;
    }

private:
    AEffect* effect_;
};

std::vector<unsigned char> littleEndianChunk(std::initializer_list<float> values, std::size_t size = 16)
{
    std::vector<unsigned char> block(size, 0x5A);
    std::size_t at = 0;
    for (float v : values) {
        const std::uint32_t b = toBits32(v);
        for (int i = 0; i < 4; ++i)
            block[at++] = static_cast<unsigned char>(b >> (8 * i));
    }
    return block;
}

// Every test starts with no host calls recorded and ends having seen nothing
// but version queries, each with the arguments a plug-in entry must pass.
class VstHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plugin().error(), "");
        ASSERT_NE(plugin().vstPluginMain(), nullptr);
        hostCalls.clear();
        hostVersion = 2400;
    }
    void TearDown() override
    {
        for (const HostCall& call : hostCalls) {
            EXPECT_EQ(call.opcode, audioMasterVersion);
            EXPECT_EQ(call.effect, nullptr);
            EXPECT_EQ(call.index, 0);
            EXPECT_EQ(call.value, 0);
            EXPECT_EQ(call.ptr, nullptr);
            EXPECT_EQ(call.opt, 0.0f);
        }
    }
};

// ---- entry ------------------------------------------------------------------

TEST_F(VstHost, BothExportedNamesAreTheOneEntry)
{
    EXPECT_NE(plugin().legacyMain(), nullptr);
    EXPECT_EQ(plugin().legacyMain(), plugin().vstPluginMain());
    Instance viaMain(plugin().legacyMain());
    ASSERT_NE(viaMain.get(), nullptr);
    EXPECT_EQ(viaMain->magic, kEffectMagic);
}

TEST_F(VstHost, TheVersionAnswerDecidesWhetherAnInstanceIsMade)
{
    const struct {
        VstIntPtr answer;
        bool instance;
    } cases[] = {{0, false}, {1, true}, {2, true}, {2100, true}, {2300, true}, {2400, true}, {-1, true}};
    for (const auto& c : cases) {
        hostVersion = c.answer;
        hostCalls.clear();
        for (PluginEntryProc entry : {plugin().vstPluginMain(), plugin().legacyMain()}) {
            Instance instance(entry);
            EXPECT_EQ(instance.get() != nullptr, c.instance) << "host version " << c.answer;
        }
        EXPECT_EQ(hostCalls.size(), 2u) << "one version query per entry call";
    }
}

TEST_F(VstHost, WithoutAHostCallbackThereIsNoInstance)
{
    EXPECT_EQ(plugin().vstPluginMain()(nullptr), nullptr);
    EXPECT_EQ(plugin().legacyMain()(nullptr), nullptr);
}

TEST_F(VstHost, TheRecordShowsTheDeclaredIdentityAndNothingElse)
{
    Instance e;
    ASSERT_NE(e.get(), nullptr);
    EXPECT_EQ(e->magic, fourCharCode('V', 's', 't', 'P'));
    EXPECT_EQ(e->numPrograms, 0);
    EXPECT_EQ(e->numParams, 4);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, (1 << 4) | (1 << 5) | (1 << 12)); // replacing, chunks, double replacing
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_EQ(e->resvd2, 0);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->realQualities, 0);
    EXPECT_EQ(e->offQualities, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_NE(e->object, nullptr);
    EXPECT_EQ(e->user, nullptr);
    EXPECT_EQ(e->uniqueID, 0x74727678); // 't' 'r' 'v' 'x'
    EXPECT_EQ(e->version, 1);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->processDoubleReplacing, nullptr);
    EXPECT_TRUE(std::all_of(std::begin(e->future), std::end(e->future), [](char c) { return c == 0; }));
}

// ---- parameters -------------------------------------------------------------

const char* const kNames[4] = {"High", "HMid", "LMid", "Bass"};

// The text, then zeros up to and including position limit, then the host's
// bytes as they were.
void expectBoundedText(const Bytes& b, const char* text, std::size_t limit, const std::string& what)
{
    const std::size_t n = std::strlen(text);
    EXPECT_EQ(0, std::memcmp(b.data.data(), text, n)) << what;
    for (std::size_t i = n; i <= limit; ++i)
        EXPECT_EQ(b.data[i], 0) << what << ": byte " << i;
    EXPECT_TRUE(b.untouchedFrom(limit + 1)) << what << ": written past the limit";
}

TEST_F(VstHost, ANewInstanceShowsFourNeutralParametersByName)
{
    Instance e;
    for (VstInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(e.getParameter(i), 0.5f);
        VstIntPtr answer = -7;
        expectBoundedText(e.text(effGetParamName, i, &answer), kNames[i], 8, "name");
        EXPECT_EQ(answer, 0);
        expectBoundedText(e.text(effGetParamLabel, i, &answer), "", 8, "label");
        EXPECT_EQ(answer, 0);
        expectBoundedText(e.text(effGetParamDisplay, i, &answer), "0.500000", 8, "display");
        EXPECT_EQ(answer, 0);
    }
}

TEST_F(VstHost, ValuesAreStoredBitForBitAndDisplayedTruncated)
{
    const struct {
        float value;
        const char* display;
    } cases[] = {
        {0.0f, "0.000000"}, {0.5f, "0.500000"}, {1.0f, "1.000000"},   {0.25f, "0.250000"},
        {0.9f, "0.899999"}, {0.7f, "0.699999"}, {0.3f, "0.300000"},   {1.5f, "1.500000"},
        {12.5f, "12.50000"}, {-0.25f, "-0.25000"}, {-0.0f, "0.000000"}, {1e-40f, "0.000000"},
    };
    Instance e;
    for (const auto& c : cases) {
        e.setParameter(2, c.value);
        EXPECT_EQ(toBits32(e.getParameter(2)), toBits32(c.value)) << c.value;
        expectBoundedText(e.text(effGetParamDisplay, 2), c.display, 8, c.display);
        for (VstInt32 other : {0, 1, 3})
            EXPECT_EQ(e.getParameter(other), 0.5f);
    }
    // A quiet NaN with a payload passes through unchanged too (a signalling
    // one could not: a 32-bit x86 float return goes through the x87 stack).
    const float nan = fromBits32(0x7FC12345u);
    e.setParameter(1, nan);
    EXPECT_EQ(toBits32(e.getParameter(1)), 0x7FC12345u);
}

TEST_F(VstHost, IndicesOutsideTheFourChangeAndWriteNothing)
{
    Instance e;
    for (VstInt32 index : {4, -1, 7, 100, std::numeric_limits<VstInt32>::min(), std::numeric_limits<VstInt32>::max()}) {
        e.setParameter(index, 0.125f);
        EXPECT_EQ(e.getParameter(index), 0.0f) << index;
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            VstIntPtr answer = -7;
            EXPECT_TRUE(e.text(opcode, index, &answer).untouchedFrom(0)) << "opcode " << opcode << " index " << index;
            EXPECT_EQ(answer, 0);
        }
    }
    EXPECT_EQ(e.parameterBits(), (std::array<std::uint32_t, 4>{0x3F000000u, 0x3F000000u, 0x3F000000u, 0x3F000000u}));
}

TEST_F(VstHost, ParameterQueriesLeftToTheDefaults)
{
    Instance e;
    for (VstInt32 index : {0, 3, 99, -1})
        EXPECT_EQ(e.dispatch(effCanBeAutomated, index), 1) << index;
    char text[] = "0.75";
    EXPECT_EQ(e.dispatch(effString2Parameter, 1, 0, text), 0);
    EXPECT_EQ(e.getParameter(1), 0.5f);
    Bytes properties;
    EXPECT_EQ(e.dispatch(effGetParameterProperties, 0, 0, properties.text()), 0);
    EXPECT_TRUE(properties.untouchedFrom(0));
}

// ---- programs and chunk -----------------------------------------------------

TEST_F(VstHost, TheOneProgramNameIsBoundedTo24Characters)
{
    Instance e;
    VstIntPtr answer = -7;
    expectBoundedText(e.text(effGetProgramName, 0, &answer), "Default", 24, "new instance");
    EXPECT_EQ(answer, 0);

    const struct {
        const char* given;
        const char* kept;
    } cases[] = {
        {"Bright mix", "Bright mix"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"}, // 30 characters
        {"exactly twenty-four char", "exactly twenty-four char"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string given = c.given;
        EXPECT_EQ(e.dispatch(effSetProgramName, 0, 0, given.data()), 0);
        expectBoundedText(e.text(effGetProgramName), c.kept, 24, c.given);
    }
}

TEST_F(VstHost, ProgramQueriesLeftToTheDefaults)
{
    Instance e;
    for (VstIntPtr program : {0, 5, -1, 1000}) {
        EXPECT_EQ(e.dispatch(effSetProgram, 0, program), 0) << program;
        EXPECT_EQ(e.dispatch(effGetProgram), 0) << program;
    }
    for (VstInt32 index : {0, 1, -1}) {
        VstIntPtr answer = -7;
        Bytes b;
        answer = e.dispatch(effGetProgramNameIndexed, index, 0, b.text());
        EXPECT_EQ(answer, 0);
        EXPECT_TRUE(b.untouchedFrom(0));
    }
    Bytes info;
    for (VstInt32 opcode : {effBeginSetProgram, effEndSetProgram, effBeginLoadBank, effBeginLoadProgram})
        EXPECT_EQ(e.dispatch(opcode, 0, 0, info.text()), 0) << opcode;
    EXPECT_TRUE(info.untouchedFrom(0));
    expectBoundedText(e.text(effGetProgramName), "Default", 24, "after the program queries");
}

TEST_F(VstHost, TheChunkIsTheFourValuesAsLittleEndianFloats)
{
    Instance e;
    VstIntPtr bankAnswer = 0, programAnswer = 0;
    const std::vector<unsigned char> bank = e.chunk(0, &bankAnswer);
    const std::vector<unsigned char> program = e.chunk(1, &programAnswer);
    EXPECT_EQ(bankAnswer, 16);
    EXPECT_EQ(programAnswer, 16);
    const std::vector<unsigned char> neutral = {0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F};
    EXPECT_EQ(bank, neutral);
    EXPECT_EQ(program, neutral);

    e.setParameter(0, 0.1f);
    e.setParameter(1, 1.5f); // saved as it is, clamped only on the way back
    e.setParameter(2, -0.0f);
    e.setParameter(3, 1e-40f);
    EXPECT_EQ(e.chunk(0), littleEndianChunk({0.1f, 1.5f, -0.0f, 1e-40f}));
    EXPECT_EQ(e.chunk(1), e.chunk(0));
}

TEST_F(VstHost, ARestoreClampsIntoRangeAndReturnsValuesInRangeBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::vector<unsigned char> block;
        std::array<float, 4> restored;
    } cases[] = {
        {littleEndianChunk({-0.5f, 2.0f, 0.25f, 1.0f}), {0.0f, 1.0f, 0.25f, 1.0f}},
        {littleEndianChunk({0.1f, 0.999999f, 1e-40f, -0.0f}), {0.1f, 0.999999f, 1e-40f, -0.0f}},
        {littleEndianChunk({-inf, inf, 0.0f, 0.75f}), {0.0f, 1.0f, 0.0f, 0.75f}},
        {littleEndianChunk({0.2f, 0.4f, 0.6f, 0.8f}, 20), {0.2f, 0.4f, 0.6f, 0.8f}}, // bytes past 16 ignored
        {littleEndianChunk({0.3f, 0.3f, 0.3f, 0.3f}, 4096), {0.3f, 0.3f, 0.3f, 0.3f}},
    };
    for (const auto& c : cases) {
        Instance e;
        std::string name = "Kept";
        e.dispatch(effSetProgramName, 0, 0, name.data());
        // A heap block of exactly the given size: a read past it shows under
        // the address sanitizer.
        std::vector<unsigned char> block = c.block;
        for (VstInt32 isPreset : {0, 1})
            EXPECT_EQ(e.dispatch(effSetChunk, isPreset, static_cast<VstIntPtr>(block.size()), block.data()), 0);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(toBits32(e.getParameter(static_cast<VstInt32>(i))), toBits32(c.restored[i])) << i;
        expectBoundedText(e.text(effGetProgramName), "Kept", 24, "a restore leaves the name");
    }

    Instance e;
    e.setParameter(0, 0.1f);
    e.setParameter(1, 0.95f);
    e.setParameter(2, 0.0f);
    e.setParameter(3, 1.5f);
    std::vector<unsigned char> saved = e.chunk();
    Instance other;
    EXPECT_EQ(other.dispatch(effSetChunk, 0, 16, saved.data()), 0);
    EXPECT_EQ(other.parameterBits(), (std::array<std::uint32_t, 4>{toBits32(0.1f), toBits32(0.95f), 0, toBits32(1.0f)}));
}

TEST_F(VstHost, AValueThatIsNotANumberKeepsThatParameterOnly)
{
    Instance e;
    e.setParameter(1, 0.125f);
    std::vector<unsigned char> block = littleEndianChunk({0.9f, fromBits32(0x7FC00000u), 0.1f, fromBits32(0xFF800001u)});
    EXPECT_EQ(e.dispatch(effSetChunk, 0, 16, block.data()), 0);
    EXPECT_EQ(e.parameterBits(), (std::array<std::uint32_t, 4>{toBits32(0.9f), toBits32(0.125f), toBits32(0.1f), toBits32(0.5f)}));
}

TEST_F(VstHost, BlocksTooShortOrMissingChangeNothing)
{
    Instance e;
    e.setParameter(3, 0.875f);
    const std::array<std::uint32_t, 4> before = e.parameterBits();
    for (std::size_t size : {0, 1, 4, 12, 15}) {
        // Exactly size bytes on the heap, all of them valid values' bytes.
        std::vector<unsigned char> block = littleEndianChunk({0.0f, 0.0f, 0.0f, 0.0f}, 16);
        block.resize(size);
        block.shrink_to_fit();
        EXPECT_EQ(e.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(size), block.empty() ? nullptr : block.data()), 0);
        EXPECT_EQ(e.parameterBits(), before) << size << " bytes";
    }
    std::vector<unsigned char> full = littleEndianChunk({0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(e.dispatch(effSetChunk, 0, -16, full.data()), 0);
    EXPECT_EQ(e.dispatch(effSetChunk, 0, 16, nullptr), 0);
    EXPECT_EQ(e.parameterBits(), before);
}

TEST_F(VstHost, TheHandedOutBlockBelongsToTheInstanceAndFollowsTheValues)
{
    Instance e;
    void* first = nullptr;
    ASSERT_EQ(e.dispatch(effGetChunk, 0, 0, &first), 16);
    e.setParameter(0, 0.75f);
    void* second = nullptr;
    ASSERT_EQ(e.dispatch(effGetChunk, 1, 0, &second), 16);
    EXPECT_EQ(first, second) << "one block per instance, rewritten by each call";
    EXPECT_EQ(std::vector<unsigned char>(static_cast<unsigned char*>(second), static_cast<unsigned char*>(second) + 16),
              littleEndianChunk({0.75f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(e.dispatch(effGetChunk, 0, 0, nullptr), 0) << "no location, nothing handed out";

    Instance other;
    void* otherBlock = nullptr;
    ASSERT_EQ(other.dispatch(effGetChunk, 0, 0, &otherBlock), 16);
    EXPECT_NE(otherBlock, first);
}

// ---- host queries -----------------------------------------------------------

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
        {"plugAsChannelInsert", 1}, {"plugAsSend", 1},     {"x2in2out", 1},
        {"PlugAsSend", -1},         {"plugAsSend ", -1},   {"plugAs", -1},
        {"", -1},                   {"bypass", -1},        {"receiveVstMidiEvent", -1},
        {"x2in2out2", -1},          {" x2in2out", -1},     {"PLUGASCHANNELINSERT", -1},
        {"sendVstEvents", -1},      {"receiveVstEvents", -1},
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
    const std::vector<VstInt32> answeredElsewhere = {
        effClose, effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
        effIdentify, effGetChunk, effSetChunk, effCanBeAutomated, effGetPlugCategory, effGetEffectName,
        effGetVendorString, effGetProductString, effGetVendorVersion, effCanDo, effGetVstVersion,
        effGetCurrentMidiProgram, effGetSpeakerArrangement};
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
    for (VstInt32 opcode : {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay,
                            effGetParamName, effGetChunk, effSetChunk, effString2Parameter, effGetProgramNameIndexed,
                            effGetEffectName, effGetVendorString, effGetProductString, effGetInputProperties,
                            effGetOutputProperties, effGetParameterProperties, effGetSpeakerArrangement,
                            effBeginLoadBank, effBeginLoadProgram})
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
    EXPECT_EQ(a.parameterBits(), (std::array<std::uint32_t, 4>{toBits32(0.9f), toBits32(0.5f), toBits32(0.5f), toBits32(0.5f)}));
    EXPECT_EQ(b.parameterBits(), (std::array<std::uint32_t, 4>{toBits32(0.1f), toBits32(0.2f), toBits32(0.3f), toBits32(0.4f)}));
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

// ---- audio ------------------------------------------------------------------

// The plug-in seeds its two noise words from the C runtime's rand(), which it
// never seeds itself. In this process that generator is the host's own: on
// Linux the one process-wide glibc generator, on Windows msvcrt.dll's, whose
// state is kept per thread and shared by every module importing msvcrt.dll
// on that thread (the plug-in DLL and this program both do). So after
// srand(s) an instance draws exactly what the engine reference draws after
// srand(s): the reference's words are the plug-in's, without looking inside.
constexpr unsigned kSeed = 20240611u;

TEST_F(VstHost, TheInstanceDrawsItsTwoWordsFromTheProcessGenerator)
{
    std::srand(kSeed);
    const int first = std::rand(), second = std::rand(), third = std::rand();
    ASSERT_NE(first, 0); // a draw of 0 would be drawn again
    ASSERT_NE(second, 0);
    std::srand(kSeed);
    Instance e;
    EXPECT_EQ(std::rand(), third) << "the instance did not take exactly two draws from this process's generator";
}

template <typename T>
struct Block {
    std::vector<T> left, right;
};

// Programme material with the awkward cases in it: exact zeros and values the
// guard replaces, full-scale values, a slow sine.
template <typename T>
Block<T> material(std::size_t frames, std::uint32_t seed)
{
    Block<T> b{std::vector<T>(frames), std::vector<T>(frames)};
    for (std::size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed) / 4294967296.0 - 0.5) * 1.98;
        b.left[i] = static_cast<T>(i % 40 < 4 ? 0.0 : noise);
        b.right[i] = static_cast<T>(i % 11 == 0 ? 1e-25 : 0.7 * std::sin(0.031 * static_cast<double>(i)));
    }
    return b;
}

// What the host expects of one block: the coefficients from the rate and the
// four values at the start of the call, then the engine's stereo loop.
struct Reference {
    ostrelline::StereoState state{};
    float sampleRate = 44100.0f;
    float values[4] = {0.5f, 0.5f, 0.5f, 0.5f};

    template <typename T>
    Block<T> run(const Block<T>& in)
    {
        const ostrelline::EqCoefficients c = ostrelline::computeCoefficients(
            static_cast<double>(sampleRate), values[0], values[1], values[2], values[3]);
        Block<T> out{std::vector<T>(in.left.size()), std::vector<T>(in.left.size())};
        ostrelline::processStereo(state, c, in.left.data(), in.right.data(), out.left.data(), out.right.data(),
                                  static_cast<std::int32_t>(in.left.size()));
        return out;
    }
};

Block<float> runPlugIn(const Instance& e, const Block<float>& in)
{
    Block<float> out{std::vector<float>(in.left.size(), 9.0f), std::vector<float>(in.left.size(), 9.0f)};
    Block<float> source = in;
    float* inputs[2] = {source.left.data(), source.right.data()};
    float* outputs[2] = {out.left.data(), out.right.data()};
    e->processReplacing(e.get(), inputs, outputs, static_cast<VstInt32>(in.left.size()));
    return out;
}

Block<double> runPlugIn(const Instance& e, const Block<double>& in)
{
    Block<double> out{std::vector<double>(in.left.size(), 9.0), std::vector<double>(in.left.size(), 9.0)};
    Block<double> source = in;
    double* inputs[2] = {source.left.data(), source.right.data()};
    double* outputs[2] = {out.left.data(), out.right.data()};
    e->processDoubleReplacing(e.get(), inputs, outputs, static_cast<VstInt32>(in.left.size()));
    return out;
}

template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0;
}

// A session as a host runs one: blocks of both formats and many lengths,
// interleaved with parameter changes, rate changes, suspend and resume, and
// a restore. Each block must equal the engine's, bit for bit.
TEST_F(VstHost, AudioOfBothFormatsMatchesTheEngineBitForBit)
{
    enum Format { kFloat, kDouble };
    struct Step {
        Format format;
        std::size_t frames;
        VstInt32 parameter = -1; // changed before the block, if 0..3
        float value = 0.0f;
        float rate = 0.0f; // set before the block, if not 0
    };
    const Step session[] = {
        {kFloat, 512},                             // before any rate: 44100 Hz
        {kDouble, 300, 0, 0.8f},
        {kFloat, 1, 3, 0.1f},
        {kFloat, 777, -1, 0.0f, 48000.0f},
        {kDouble, 64, 1, 1.5f},                    // out of range, used as it is
        {kDouble, 1000, 2, 0.0f, 96000.0f},
        {kFloat, 257, 0, 1.0f, 22050.0f},
        {kFloat, 2048, 3, 0.9f, 192000.0f},
        {kDouble, 3, -1, 0.0f, 44100.0f},
    };
    std::srand(kSeed);
    Instance e;
    Reference reference;
    std::srand(kSeed);
    ostrelline::seedStereo(reference.state);

    std::uint32_t seed = 1;
    int blockNumber = 0;
    for (const Step& step : session) {
        if (step.parameter >= 0) {
            e.setParameter(step.parameter, step.value);
            reference.values[step.parameter] = step.value;
        }
        if (step.rate != 0.0f) {
            e.dispatch(effSetSampleRate, 0, 0, nullptr, step.rate);
            reference.sampleRate = step.rate;
        }
        e.dispatch(effMainsChanged, 0, 0); // neither suspend nor resume resets anything
        e.dispatch(effMainsChanged, 0, 1);
        if (step.format == kFloat) {
            const Block<float> in = material<float>(step.frames, seed++);
            const Block<float> out = runPlugIn(e, in);
            const Block<float> expected = reference.run(in);
            ASSERT_TRUE(sameBits(out.left, expected.left)) << "float block " << blockNumber << ", left";
            ASSERT_TRUE(sameBits(out.right, expected.right)) << "float block " << blockNumber << ", right";
        } else {
            const Block<double> in = material<double>(step.frames, seed++);
            const Block<double> out = runPlugIn(e, in);
            const Block<double> expected = reference.run(in);
            ASSERT_TRUE(sameBits(out.left, expected.left)) << "double block " << blockNumber << ", left";
            ASSERT_TRUE(sameBits(out.right, expected.right)) << "double block " << blockNumber << ", right";
        }
        ++blockNumber;
    }

    // A restored chunk is used from the next block on, clamped; the filters
    // and words carry on.
    std::vector<unsigned char> block = littleEndianChunk({-1.0f, 0.3f, 2.0f, 0.6f});
    e.dispatch(effSetChunk, 0, 16, block.data());
    const float restored[4] = {0.0f, 0.3f, 1.0f, 0.6f};
    std::copy(std::begin(restored), std::end(restored), reference.values);
    const Block<float> in = material<float>(400, 99);
    EXPECT_TRUE(sameBits(runPlugIn(e, in).left, reference.run(in).left));
}

TEST_F(VstHost, EmptyBlocksAndMissingBuffersTouchNothing)
{
    std::srand(kSeed);
    Instance e;
    Reference reference;
    std::srand(kSeed);
    ostrelline::seedStereo(reference.state);
    e.setParameter(2, 0.2f);
    reference.values[2] = 0.2f;

    float inL[8] = {0.5f, 0.25f}, inR[8] = {0.1f}, outL[8], outR[8];
    std::fill(std::begin(outL), std::end(outL), 3.0f);
    std::fill(std::begin(outR), std::end(outR), 3.0f);
    float* inputs[2] = {inL, inR};
    float* outputs[2] = {outL, outR};
    float* missingLeft[2] = {nullptr, inR};
    float* missingRight[2] = {outL, nullptr};
    double dL[8] = {}, dR[8] = {};
    double* dInputs[2] = {dL, dR};
    double* dMissing[2] = {nullptr, nullptr};

    for (VstInt32 frames : {0, -1, -4096, std::numeric_limits<VstInt32>::min()}) {
        e->processReplacing(e.get(), inputs, outputs, frames);
        e->processDoubleReplacing(e.get(), dInputs, dInputs, frames);
    }
    e->processReplacing(e.get(), nullptr, outputs, 8);
    e->processReplacing(e.get(), inputs, nullptr, 8);
    e->processReplacing(e.get(), missingLeft, outputs, 8);
    e->processReplacing(e.get(), inputs, missingRight, 8);
    e->processDoubleReplacing(e.get(), dMissing, dInputs, 8);
    e->processDoubleReplacing(e.get(), dInputs, dMissing, 8);
    // The deprecated accumulating call is not this plug-in's: it leaves the
    // outputs as they are and moves nothing.
    e->process(e.get(), inputs, outputs, 8);
    EXPECT_TRUE(std::all_of(std::begin(outL), std::end(outL), [](float v) { return v == 3.0f; }));
    EXPECT_TRUE(std::all_of(std::begin(outR), std::end(outR), [](float v) { return v == 3.0f; }));

    // None of that advanced the filters or the words.
    const Block<float> in = material<float>(333, 5);
    const Block<float> out = runPlugIn(e, in);
    const Block<float> expected = reference.run(in);
    EXPECT_TRUE(sameBits(out.left, expected.left));
    EXPECT_TRUE(sameBits(out.right, expected.right));
}

TEST_F(VstHost, SharedAndCrossedBuffersGiveTheResultOfSeparateOnes)
{
    const Block<float> in = material<float>(600, 17);
    std::srand(kSeed);
    Instance separate;
    std::srand(kSeed);
    Instance shared;
    std::srand(kSeed);
    Instance crossed;
    for (const Instance* e : {&separate, &shared, &crossed})
        e->setParameter(1, 0.85f);

    const Block<float> expected = runPlugIn(separate, in);

    Block<float> buffers = in;
    float* same[2] = {buffers.left.data(), buffers.right.data()};
    shared->processReplacing(shared.get(), same, same, 600);
    EXPECT_TRUE(sameBits(buffers.left, expected.left));
    EXPECT_TRUE(sameBits(buffers.right, expected.right));

    Block<float> swap = in;
    float* inputs[2] = {swap.left.data(), swap.right.data()};
    float* outputs[2] = {swap.right.data(), swap.left.data()};
    crossed->processReplacing(crossed.get(), inputs, outputs, 600);
    EXPECT_TRUE(sameBits(swap.right, expected.left));
    EXPECT_TRUE(sameBits(swap.left, expected.right));
}

// Independent of the engine: with every control at 0.5 each band's gain is 1,
// so the 64-bit path gives the input back up to the rounding of the cascade.
TEST_F(VstHost, NeutralSettingsPassTheSignalThrough)
{
    Instance e;
    e.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    const Block<double> in = material<double>(4000, 23);
    const Block<double> out = runPlugIn(e, in);
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        if (std::fabs(in.left[i]) >= 1.18e-23) {
            ASSERT_NEAR(out.left[i], in.left[i], 1e-13) << i;
        }
        if (std::fabs(in.right[i]) >= 1.18e-23) {
            ASSERT_NEAR(out.right[i], in.right[i], 1e-13) << i;
        }
    }
}

} // namespace

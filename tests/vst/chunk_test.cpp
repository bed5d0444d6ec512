// The one program and its name, and the state chunk a host saves and restores.
#include "vst_test_host.h"

#include "random_values.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>

namespace vsttest {
namespace {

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
    EXPECT_EQ(other.parameterBits(),
              (std::array<std::uint32_t, 4>{toBits32(0.1f), toBits32(0.95f), 0, toBits32(1.0f)}));
}

TEST_F(VstHost, AValueThatIsNotANumberKeepsThatParameterOnly)
{
    Instance e;
    e.setParameter(1, 0.125f);
    std::vector<unsigned char> block =
        littleEndianChunk({0.9f, fromBits32(0x7FC00000u), 0.1f, fromBits32(0xFF800001u)});
    EXPECT_EQ(e.dispatch(effSetChunk, 0, 16, block.data()), 0);
    EXPECT_EQ(e.parameterBits(),
              (std::array<std::uint32_t, 4>{toBits32(0.9f), toBits32(0.125f), toBits32(0.1f), toBits32(0.5f)}));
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

// A host restores a saved block, saves it again, hands it to a fresh
// instance; and another instance is set through setParameter. Random valid
// settings survive all of it bit for bit.
TEST_F(VstHost, RandomValidSettingsRoundTripBitForBit)
{
    std::mt19937 random(12345);
    for (int trial = 0; trial < 500; ++trial) {
        float values[4];
        for (float& value : values)
            value = ostrelline::testing::randomValidValue(random);
        std::vector<unsigned char> saved = littleEndianChunk({values[0], values[1], values[2], values[3]});

        Instance first;
        ASSERT_EQ(first.dispatch(effSetChunk, trial % 2, static_cast<VstIntPtr>(saved.size()), saved.data()), 0);
        ASSERT_EQ(first.chunk(), saved) << "trial " << trial;
        ASSERT_EQ(first.chunk(1), saved) << "a program chunk differs from the bank chunk";
        Instance second;
        std::vector<unsigned char> again = first.chunk();
        second.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(again.size()), again.data());
        Instance third;
        for (VstInt32 i = 0; i < 4; ++i)
            third.setParameter(i, values[i]);
        ASSERT_EQ(third.chunk(), saved) << "trial " << trial;
        for (VstInt32 i = 0; i < 4; ++i) {
            ASSERT_EQ(toBits32(second.getParameter(i)), toBits32(values[i]))
                << "trial " << trial << ", parameter " << i;
            ASSERT_EQ(toBits32(third.getParameter(i)), toBits32(values[i])) << "trial " << trial << ", parameter " << i;
        }
    }
}

// The block comes from a buffer of exactly its size, so the sanitizer build
// catches any read past it. Whatever the bytes, each parameter afterwards is
// a number from 0 to 1 (damage may keep the old value or clamp, never leave
// NaN or a value out of range), and the audio stays clean.
TEST_F(VstHost, DamagedBlocksOfAnySizeLeaveUsableValues)
{
    std::mt19937 random(777);
    Instance e;
    std::vector<float> left(64), right(64), outLeft(64), outRight(64);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (int trial = 0; trial < 2000; ++trial) {
        const std::size_t size = random() % 41;
        auto block = std::make_unique<unsigned char[]>(size == 0 ? 1 : size);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<unsigned char>(random());
        // Often a pattern that decodes to NaN, infinity or a negative value.
        if (size >= 4 && random() % 2 == 0) {
            const std::uint32_t specials[] = {0x7fc00000u, 0xffc00001u, 0x7f800000u,
                                              0xff800000u, 0xbf800000u, 0x7f7fffffu};
            const std::uint32_t bits = specials[random() % 6];
            const std::size_t at = 4 * (random() % (size / 4));
            std::memcpy(block.get() + at, &bits, 4);
        }
        e.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(size), size == 0 ? nullptr : block.get());
        for (VstInt32 i = 0; i < 4; ++i) {
            const float value = e.getParameter(i);
            ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << "trial " << trial << ", size " << size << ": " << value;
        }
        for (int i = 0; i < 64; ++i) {
            left[i] = static_cast<float>(random()) / 4294967296.0f - 0.5f;
            right[i] = static_cast<float>(random()) / 4294967296.0f - 0.5f;
        }
        e->processReplacing(e.get(), inputs, outputs, 64);
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(std::isnormal(outLeft[i]) || outLeft[i] == 0.0f) << "trial " << trial << ": " << outLeft[i];
            ASSERT_TRUE(std::isnormal(outRight[i]) || outRight[i] == 0.0f) << "trial " << trial << ": " << outRight[i];
        }
    }
}

// Sizes that only a broken host sends: negative, and past the 32-bit range.
TEST_F(VstHost, ImplausibleSizesReadOnlyTheFourValues)
{
    const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const std::vector<unsigned char> saved = littleEndianChunk({values[0], values[1], values[2], values[3]});
    const VstIntPtr sizes[] = {-1, -16, static_cast<VstIntPtr>(INT32_MAX),
                               static_cast<VstIntPtr>(sizeof(VstIntPtr) > 4 ? INTPTR_MAX : INT32_MAX)};
    for (VstIntPtr size : sizes) {
        Instance e;
        auto block = std::make_unique<unsigned char[]>(16);
        std::memcpy(block.get(), saved.data(), 16);
        e.dispatch(effSetChunk, 0, size, block.get());
        for (VstInt32 i = 0; i < 4; ++i) {
            const float value = e.getParameter(i);
            EXPECT_TRUE(value == 0.5f || value == values[i]) << "size " << size << ", parameter " << i;
        }
    }
}

} // namespace
} // namespace vsttest

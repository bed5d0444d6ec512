// The .fxp codec: what it writes is what the layout says, what it reads back
// is what was written, and every kind of damage is refused with its reason.
#include "tools/fxp.h"
#include "float_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using ostrelline::testing::toBits32;

using ostrelline::tool::decodeProgram;
using ostrelline::tool::encodeProgram;
using ostrelline::tool::FxProgram;
using ostrelline::tool::MalformedPreset;

namespace {

std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8)
           | std::uint32_t(b[at + 3]);
}

void setBe32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

FxProgram chunkProgram()
{
    FxProgram p;
    p.kind = FxProgram::Kind::Chunk;
    p.uniqueId = 0x74727678; // 'trvx'
    p.pluginVersion = 1;
    p.parameterCount = 4;
    p.name = "Warm";
    p.chunk = {0x00, 0x00, 0x80, 0x3E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return p;
}

FxProgram parameterProgram()
{
    FxProgram p;
    p.kind = FxProgram::Kind::Parameters;
    p.uniqueId = 0x74727678;
    p.pluginVersion = 7;
    p.parameterCount = 3;
    p.name = "Bright";
    p.parameters = {0.0f, 0.7f, 1.0f};
    return p;
}

} // namespace

TEST(FxpLayout, AChunkProgramIsLaidOutBigEndianWithTheHeaderCountingFromByteEight)
{
    const std::vector<unsigned char> b = encodeProgram(chunkProgram());
    ASSERT_EQ(b.size(), 56u + 4 + 16);
    EXPECT_EQ(be32(b, 0), 0x43636E4Bu);  // 'CcnK'
    EXPECT_EQ(be32(b, 4), b.size() - 8); // byte size of the rest
    EXPECT_EQ(be32(b, 8), 0x46504368u);  // 'FPCh'
    EXPECT_EQ(be32(b, 12), 1u);
    EXPECT_EQ(be32(b, 16), 0x74727678u);
    EXPECT_EQ(be32(b, 20), 1u);
    EXPECT_EQ(be32(b, 24), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28])), "Warm");
    for (std::size_t i = 28 + 4; i < 56; ++i)
        EXPECT_EQ(b[i], 0) << "name byte " << i - 28 << " is not zero-filled";
    EXPECT_EQ(be32(b, 56), 16u);
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 60, b.end()), chunkProgram().chunk);
}

TEST(FxpLayout, AParameterProgramHoldsTheValuesAsBigEndianFloats)
{
    const std::vector<unsigned char> b = encodeProgram(parameterProgram());
    ASSERT_EQ(b.size(), 56u + 3 * 4);
    EXPECT_EQ(be32(b, 4), b.size() - 8);
    EXPECT_EQ(be32(b, 8), 0x4678436Bu); // 'FxCk'
    EXPECT_EQ(be32(b, 24), 3u);
    EXPECT_EQ(be32(b, 56), toBits32(0.0f));
    EXPECT_EQ(be32(b, 60), toBits32(0.7f));
    EXPECT_EQ(be32(b, 64), toBits32(1.0f));
}

TEST(FxpLayout, WhatIsWrittenReadsBackFieldForField)
{
    for (const FxProgram& original : {chunkProgram(), parameterProgram()}) {
        const std::vector<unsigned char> b = encodeProgram(original);
        const FxProgram back = decodeProgram(b.data(), b.size());
        EXPECT_EQ(back.kind, original.kind);
        EXPECT_EQ(back.formatVersion, 1);
        EXPECT_EQ(back.uniqueId, original.uniqueId);
        EXPECT_EQ(back.pluginVersion, original.pluginVersion);
        EXPECT_EQ(back.parameterCount, original.parameterCount);
        EXPECT_EQ(back.name, original.name);
        EXPECT_EQ(back.chunk, original.chunk);
        ASSERT_EQ(back.parameters.size(), original.parameters.size());
        for (std::size_t i = 0; i < back.parameters.size(); ++i)
            EXPECT_EQ(toBits32(back.parameters[i]), toBits32(original.parameters[i]));
    }
}

TEST(FxpLayout, ANameLongerThanTheFieldKeepsTwentySevenCharactersAndItsTerminator)
{
    FxProgram p = chunkProgram();
    p.name = std::string(40, 'n');
    const std::vector<unsigned char> b = encodeProgram(p);
    EXPECT_EQ(b[28 + 26], 'n');
    EXPECT_EQ(b[28 + 27], 0);
    EXPECT_EQ(decodeProgram(b.data(), b.size()).name, std::string(27, 'n'));
}

TEST(FxpLayout, AFormatVersionTwoProgramIsRead)
{
    std::vector<unsigned char> b = encodeProgram(chunkProgram());
    setBe32(b, 12, 2);
    EXPECT_EQ(decodeProgram(b.data(), b.size()).formatVersion, 2);
}

TEST(FxpLayout, DamagedPresetsAreRefusedWithTheirReason)
{
    using Damage = std::function<void(std::vector<unsigned char>&)>;
    struct Case {
        const char* what;
        bool chunk;
        Damage damage;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", true, [](auto& b) { b.clear(); }, "does not start with 'CcnK'"},
        {"wrong record tag", true, [](auto& b) { b[0] = 'X'; }, "does not start with 'CcnK'"},
        {"cut inside the header", true, [](auto& b) { b.resize(40); }, "shorter than its header"},
        {"cut inside the chunk", true, [](auto& b) { b.resize(b.size() - 3); }, "(truncated)"},
        {"trailing bytes", true, [](auto& b) { b.push_back(0); }, "header counts"},
        {"byte size too large", true, [](auto& b) { setBe32(b, 4, 0xFFFFFFF0u); }, "header counts"},
        {"a bank", true, [](auto& b) { setBe32(b, 8, 0x46424368u); }, "bank"},
        {"a parameter bank", false, [](auto& b) { setBe32(b, 8, 0x4678426Bu); }, "bank"},
        {"unknown kind", true, [](auto& b) { setBe32(b, 8, 0x41424344u); }, "unknown preset kind 'ABCD'"},
        {"format version 0", true, [](auto& b) { setBe32(b, 12, 0); }, "format version 0"},
        {"format version 3", true, [](auto& b) { setBe32(b, 12, 3); }, "format version 3"},
        {"negative parameter count", false, [](auto& b) { setBe32(b, 24, 0xFFFFFFFFu); }, "negative parameter count"},
        {"more parameters than values", false, [](auto& b) { setBe32(b, 24, 4); }, "names 4 parameters"},
        {"parameter count overflowing", false, [](auto& b) { setBe32(b, 24, 0x40000003u); }, "parameters but"},
        {"chunk size too large", true, [](auto& b) { setBe32(b, 56, 17); }, "chunk size says 17"},
        {"chunk size huge", true, [](auto& b) { setBe32(b, 56, 0xFFFFFFFCu); }, "chunk size says"},
        {"chunk program without a chunk size", true,
         [](auto& b) {
             b.resize(56);
             setBe32(b, 4, 48);
         },
         "chunk size is missing"},
        {"a value above 1", false, [](auto& b) { setBe32(b, 60, toBits32(1.5f)); }, "parameter 1 holds 1.5"},
        {"a negative value", false, [](auto& b) { setBe32(b, 56, toBits32(-0.25f)); }, "outside 0..1"},
        {"a NaN", false, [](auto& b) { setBe32(b, 64, toBits32(std::numeric_limits<float>::quiet_NaN())); },
         "parameter 2"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> b = encodeProgram(c.chunk ? chunkProgram() : parameterProgram());
        c.damage(b);
        try {
            decodeProgram(b.data(), b.size());
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const MalformedPreset& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.what << ": \"" << e.what() << "\" does not say \"" << c.reason << "\"";
        }
    }
}

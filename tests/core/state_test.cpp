#include "core/state.h"

#include "float_bits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ostrelline::core;
using ostrelline::testing::fromBits32;
using ostrelline::testing::toBits32;

namespace {

std::vector<unsigned char> bytesOf(const float (&values)[4], std::size_t size = kStateSize)
{
    std::vector<unsigned char> bytes(size, 0xEE);
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t bits = toBits32(values[i]);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return bytes;
}

TEST(State, TheDefaultsAreFourLittleEndianHalves)
{
    unsigned char bytes[kStateSize];
    encodeState(ParameterValues{}, bytes);
    for (int i = 0; i < 4; ++i) {
        const unsigned char half[4] = {0x00, 0x00, 0x00, 0x3F};
        EXPECT_EQ(std::memcmp(bytes + 4 * i, half, 4), 0) << i;
    }
}

TEST(State, ValuesInRangeComeBackBitForBit)
{
    ParameterValues values;
    const float set[4] = {0.0f, -0.0f, 0.25f, 1.0f};
    for (int i = 0; i < 4; ++i)
        values.value[i] = set[i];
    unsigned char bytes[kStateSize];
    encodeState(values, bytes);
    ParameterValues back;
    ASSERT_TRUE(decodeState(bytes, sizeof bytes, back));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(toBits32(back.value[i]), toBits32(set[i])) << i;
}

TEST(State, RestoringClampsKeepsOnNanAndRefusesShortBlocks)
{
    const float nan = fromBits32(0x7FC00001);
    const struct {
        float stored[4];
        std::size_t size;
        bool accepted;
        float expected[4];
    } cases[] = {
        {{-0.5f, 2.0f, 0.25f, 1.0f}, 16, true, {0.0f, 1.0f, 0.25f, 1.0f}},
        {{1.5f, 0.75f, nan, 0.1f}, 20, true, {1.0f, 0.75f, 0.3f, 0.1f}}, // extra bytes ignored
        {{0.1f, 0.1f, 0.1f, 0.1f}, 15, false, {0.3f, 0.3f, 0.3f, 0.3f}},
        {{0.1f, 0.1f, 0.1f, 0.1f}, 0, false, {0.3f, 0.3f, 0.3f, 0.3f}},
    };
    for (const auto& c : cases) {
        ParameterValues values;
        for (float& v : values.value)
            v = 0.3f;
        const std::vector<unsigned char> bytes = bytesOf(c.stored, c.size < 16 ? 16 : c.size);
        EXPECT_EQ(decodeState(bytes.data(), c.size, values), c.accepted) << c.size;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(values.value[i], c.expected[i]) << c.size << " " << i;
    }
    ParameterValues values;
    EXPECT_FALSE(decodeState(nullptr, 16, values));
}

} // namespace

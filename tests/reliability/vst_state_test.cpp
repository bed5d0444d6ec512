// Saved state as hosts handle it: random valid settings survive a save and a
// restore into a fresh instance bit for bit, and damaged blocks of any size
// never read past their end or leave a value the audio cannot use.
#include "signals.h"
#include "vst_host.h"
#include "float_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using ostrelline::testing::fromBits32;
using ostrelline::testing::toBits32;

namespace reliability {
namespace {

// Any float from 0.0 to 1.0 inclusive, uniform over bit patterns so that tiny
// and subnormal values come up as often as ordinary ones, and now and then
// -0.0, which lies in the range too.
float randomValidValue(std::mt19937& random)
{
    if (random() % 16 == 0)
        return -0.0f;
    return fromBits32(static_cast<std::uint32_t>(random() % (toBits32(1.0f) + 1)));
}

std::vector<unsigned char> littleEndianChunk(const float (&values)[4])
{
    std::vector<unsigned char> chunk(16);
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            chunk[4 * i + b] = static_cast<unsigned char>(toBits32(values[i]) >> (8 * b));
    return chunk;
}

class VstState : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vstLibrary().loaded()) << vstLibrary().error(); }
};

TEST_F(VstState, RandomValidSettingsRoundTripBitForBit)
{
    std::mt19937 random(12345);
    for (int trial = 0; trial < 500; ++trial) {
        float values[4];
        for (float& value : values)
            value = randomValidValue(random);
        const std::vector<unsigned char> saved = littleEndianChunk(values);

        // A host restores a saved block, saves it again, hands it to a fresh
        // instance; and another instance is set through setParameter.
        VstInstance first(vstLibrary());
        ASSERT_EQ(first.restore(saved.data(), saved.size(), trial % 2 == 1), 0);
        ASSERT_EQ(first.chunk(), saved) << "trial " << trial;
        ASSERT_EQ(first.chunk(true), saved) << "a program chunk differs from the bank chunk";
        VstInstance second(vstLibrary());
        const std::vector<unsigned char> again = first.chunk();
        second.restore(again.data(), again.size());
        VstInstance third(vstLibrary());
        third.setParameters(values);
        ASSERT_EQ(third.chunk(), saved) << "trial " << trial;
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(toBits32(second.getParameter(i)), toBits32(values[i])) << "trial " << trial << ", parameter " << i;
            ASSERT_EQ(toBits32(third.getParameter(i)), toBits32(values[i])) << "trial " << trial << ", parameter " << i;
        }
    }
}

// The block comes from a buffer of exactly its size, so the sanitizer build
// catches any read past it. Whatever the bytes, each parameter afterwards is
// a number from 0 to 1 (damage may keep the old value or clamp, never leave
// NaN or a value out of range), and the audio stays clean.
TEST_F(VstState, DamagedBlocksOfAnySizeLeaveUsableValues)
{
    std::mt19937 random(777);
    VstInstance instance(vstLibrary());
    SignalSource noise(Signal::noise);
    std::vector<float> left(64), right(64), outLeft(64), outRight(64);
    for (int trial = 0; trial < 2000; ++trial) {
        const std::size_t size = random() % 41;
        auto block = std::make_unique<unsigned char[]>(size == 0 ? 1 : size);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<unsigned char>(random());
        // Often a pattern that decodes to NaN, infinity or a negative value.
        if (size >= 4 && random() % 2 == 0) {
            const std::uint32_t specials[] = {0x7fc00000u, 0xffc00001u, 0x7f800000u, 0xff800000u, 0xbf800000u, 0x7f7fffffu};
            const std::uint32_t bits = specials[random() % 6];
            const std::size_t at = 4 * (random() % (size / 4));
            std::memcpy(block.get() + at, &bits, 4);
        }
        instance.restore(size == 0 ? nullptr : block.get(), static_cast<vst::VstIntPtr>(size));
        for (int i = 0; i < 4; ++i) {
            const float value = instance.getParameter(i);
            ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << "trial " << trial << ", size " << size << ": " << value;
        }
        noise.fill(left.data(), 64);
        noise.fill(right.data(), 64);
        instance.process(left.data(), right.data(), outLeft.data(), outRight.data(), 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(isCleanSample(outLeft[i]) && isCleanSample(outRight[i])) << "trial " << trial;
    }
}

// Sizes that only a broken host sends: negative, and past the 32-bit range.
TEST_F(VstState, ImplausibleSizesReadOnlyTheFourValues)
{
    const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const std::vector<unsigned char> saved = littleEndianChunk(values);
    const vst::VstIntPtr sizes[] = {-1, -16, static_cast<vst::VstIntPtr>(INT32_MAX),
                                    static_cast<vst::VstIntPtr>(sizeof(vst::VstIntPtr) > 4 ? INTPTR_MAX : INT32_MAX)};
    for (vst::VstIntPtr size : sizes) {
        VstInstance instance(vstLibrary());
        auto block = std::make_unique<unsigned char[]>(16);
        std::memcpy(block.get(), saved.data(), 16);
        instance.restore(block.get(), size);
        for (int i = 0; i < 4; ++i) {
            const float value = instance.getParameter(i);
            EXPECT_TRUE(value == 0.5f || value == values[i]) << "size " << size << ", parameter " << i;
        }
    }
}

} // namespace
} // namespace reliability

// The Audio Unit's saved state: random valid settings survive a save and a
// restore into a fresh instance bit for bit, "data" included.
#include "au_host.h"
#include "float_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using ostrelline::testing::fromBits32;
using ostrelline::testing::toBits32;

namespace reliability {
namespace {

std::vector<unsigned char> dataOf(CFPropertyListRef state)
{
    plist_t dictionary = CFPropertyListGetPlist(state);
    plist_t data = dictionary != nullptr ? plist_dict_get_item(dictionary, "data") : nullptr;
    if (data == nullptr || plist_get_node_type(data) != PLIST_DATA)
        return {};
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(data, &bytes, &length);
    std::vector<unsigned char> copy(bytes, bytes + length);
    free(bytes);
    return copy;
}

TEST(AuState, RandomValidSettingsRoundTripBitForBit)
{
    std::string error;
    ASSERT_NE(autest::FindBundle(&error), nullptr) << error;
    std::mt19937 random(54321);
    for (int trial = 0; trial < 300; ++trial) {
        autest::Parameters values;
        for (float& value : values)
            value = random() % 16 == 0 ? -0.0f : fromBits32(static_cast<std::uint32_t>(random() % (toBits32(1.0f) + 1)));
        autest::Unit first;
        first.SetParameters(values);
        CFPropertyListRef saved = first.SaveState();
        ASSERT_NE(saved, nullptr);
        const std::vector<unsigned char> data = dataOf(saved);
        ASSERT_EQ(data.size(), 44u);
        for (int i = 0; i < 4; ++i) {
            const unsigned char* at = data.data() + 16 + 8 * i;
            const std::uint32_t bits = (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16)
                                       | (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
            ASSERT_EQ(bits, toBits32(values[i])) << "trial " << trial << ", parameter " << i;
        }

        // Through the file form too: XML text and back, as an .aupreset.
        CFDataRef xml = CFPropertyListCreateXMLData(nullptr, saved);
        CFPropertyListRef reread = CFPropertyListCreateFromXMLData(nullptr, xml, kCFPropertyListImmutable, nullptr);
        ASSERT_NE(reread, nullptr);
        autest::Unit second;
        ASSERT_EQ(second.Configure(48000.0, 2, 512), noErr);
        ASSERT_EQ(second.RestoreState(reread), noErr) << "trial " << trial;
        for (AudioUnitParameterID p = 0; p < 4; ++p)
            ASSERT_EQ(toBits32(second.Parameter(p)), toBits32(values[p])) << "trial " << trial << ", parameter " << p;
        CFPropertyListRef again = second.SaveState();
        EXPECT_EQ(dataOf(again), data);
        CFRelease(again);
        CFRelease(reread);
        CFRelease(xml);
        CFRelease(saved);
    }
}

// A host that asks with too small a buffer gets as many bytes as fit; the
// dictionary made for the answer must not be lost on the way (the sanitizer
// build's leak check catches it). Found by the request fuzzer.
TEST(AuState, ASaveIntoTooSmallABufferLeaksNothing)
{
    std::string error;
    ASSERT_NE(autest::FindBundle(&error), nullptr) << error;
    autest::Unit unit;
    ASSERT_TRUE(unit);
    for (UInt32 size = 1; size < sizeof(CFPropertyListRef); ++size) {
        unsigned char out[sizeof(CFPropertyListRef)] = {};
        UInt32 ioSize = size;
        AudioUnitGetProperty(unit.get(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, out, &ioSize);
        EXPECT_LE(ioSize, size);
    }
}

} // namespace
} // namespace reliability

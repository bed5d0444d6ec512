#include "core/value_text.h"

#include "float_bits.h"
#include "vst/interface/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

using ostrelline::core::formatValue;
using ostrelline::core::parseValue;
using ostrelline::testing::fromBits32;

namespace {

std::string formatted(float value)
{
    char text[ostrelline::core::kValueTextLength + 1];
    formatValue(value, text);
    return text;
}

std::string panelText(float value)
{
    char text[9];
    vst::float2string(value, text, 8);
    return text;
}

TEST(ValueText, ShowsTheCutOffDigitsOfTheExactValue)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.000000"},
        {0.5f, "0.500000"},
        {1.0f, "1.000000"},
        {0.25f, "0.250000"},
        {0.9f, "0.899999"},
        {0.7f, "0.699999"},
        {0.3f, "0.300000"},
        {1.5f, "1.500000"},
        {12.5f, "12.50000"},
        {-0.25f, "-0.25000"},
        {-0.0f, "0.000000"},
        {1234567.0f, "1234567."},
        {12345678.0f, "12345678"},
        {123456789.0f, "huge"},
        {-1234567.0f, "-1234567"},
        {-12345678.0f, "-huge"},
        {fromBits32(0x7F800000), "huge"},
        {fromBits32(0x7FC00000), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatted(c.value), c.text) << c.value;
}

// Two independent transcriptions of one rule: the core's, which every new
// format shows, and the VST 2 layer's, which the VST 2 panel has always shown.
TEST(ValueText, AgreesWithTheVst2PanelForEveryKindOfValue)
{
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        const float inRange = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        ASSERT_EQ(formatted(inRange), panelText(inRange)) << inRange;
        const float anyFinite = fromBits32(static_cast<std::uint32_t>(random()) & 0xCFFFFFFFu);
        ASSERT_EQ(formatted(anyFinite), panelText(anyFinite)) << anyFinite;
    }
}

TEST(ValueText, ReadsWhatUsersTypeWhateverTheLocale)
{
    const struct {
        const char* text;
        bool read;
        float value;
    } cases[] = {
        {"0.5", true, 0.5f},    {" 0.899999 ", true, 0.899999f},
        {"1,25", true, 1.25f},  {"-0.25", true, -0.25f},
        {"+1", true, 1.0f},     {".75", true, 0.75f},
        {"3.", true, 3.0f},     {"0.000000", true, 0.0f},
        {"", false, 0.0f},      {"abc", false, 0.0f},
        {"1.2.3", false, 0.0f}, {"0.5 dB", false, 0.0f},
        {"-", false, 0.0f},     {".", false, 0.0f},
    };
    for (const auto& c : cases) {
        float value = -7.0f;
        EXPECT_EQ(parseValue(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : -7.0f) << c.text;
    }
    float untouched = -7.0f;
    EXPECT_FALSE(parseValue(nullptr, untouched));
}

TEST(ValueText, ATextReadBackGivesTheValueWithinItsLastDigit)
{
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        const float value = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        float back = -1.0f;
        ASSERT_TRUE(parseValue(formatted(value).c_str(), back));
        EXPECT_LE(value - back, 1.1e-6f) << value; // a step of the last digit and a rounding
        EXPECT_GE(value - back, 0.0f) << value;    // cut off, never rounded up
    }
}

} // namespace

// The bounded copy and the number text, linked straight from the layer.
#include "text.h"
#include "float_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using ostrelline::testing::fromBits32;

namespace {

constexpr unsigned char kUntouched = 0xAA;
constexpr std::size_t kBufferSize = 100;

struct Buffer {
    unsigned char bytes[kBufferSize];
    Buffer() { std::memset(bytes, kUntouched, sizeof bytes); }
    char* text() { return reinterpret_cast<char*>(bytes); }
    bool untouched() const
    {
        return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == kUntouched; });
    }
};

// The exact decimal expansion of a float, by schoolbook arithmetic on digit
// strings: value = significand * 2^exponent, and a fraction F / 2^k equals
// F * 5^k / 10^k. Shares nothing with the code under test.
std::string exactDecimal(float value)
{
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(static_cast<double>(value)), &exponent);
    std::uint64_t significand = static_cast<std::uint64_t>(std::ldexp(mantissa, 24)); // exact for a float
    exponent -= 24;
    std::string integerDigits = "0";
    std::string fractionDigits;
    if (exponent >= 0) {
        integerDigits = std::to_string(significand << exponent); // the callers stay far below 2^63
    } else {
        const int k = -exponent;
        const std::uint64_t whole = k < 64 ? significand >> k : 0;
        std::uint64_t fraction = k < 64 ? significand & ((std::uint64_t{1} << k) - 1) : significand;
        integerDigits = std::to_string(whole);
        // digits of fraction * 5^k, least significant first
        std::vector<int> digits;
        for (; fraction != 0; fraction /= 10)
            digits.push_back(static_cast<int>(fraction % 10));
        for (int i = 0; i < k; ++i) {
            int carry = 0;
            for (int& d : digits) {
                const int t = d * 5 + carry;
                d = t % 10;
                carry = t / 10;
            }
            if (carry != 0)
                digits.push_back(carry);
        }
        digits.resize(std::max<std::size_t>(digits.size(), static_cast<std::size_t>(k)), 0);
        for (int i = k - 1; i >= 0; --i)
            fractionDigits.push_back(static_cast<char>('0' + digits[static_cast<std::size_t>(i)]));
    }
    return std::string(value < 0.0f ? "-" : "") + integerDigits + "." + fractionDigits;
}

// What a display of width maxLen must show: the first maxLen characters of
// the exact expansion, padded with zeros.
std::string expectedDisplay(float value, int maxLen)
{
    std::string full = exactDecimal(value);
    full.resize(std::max(full.size(), static_cast<std::size_t>(maxLen)), '0');
    return full.substr(0, static_cast<std::size_t>(maxLen));
}

std::string display(float value, int maxLen = vst::kVstMaxParamStrLen)
{
    Buffer b;
    vst::float2string(value, b.text(), maxLen);
    // Exactly maxLen + 1 bytes are written: the text, its zero fill, the terminator.
    EXPECT_EQ(b.bytes[maxLen], 0) << value;
    EXPECT_EQ(b.bytes[maxLen + 1], kUntouched) << value;
    return std::string(b.text());
}

TEST(Float2String, ShowsTheDocumentedExamples)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.000000"},   {0.5f, "0.500000"},    {1.0f, "1.000000"},      {0.25f, "0.250000"},
        {0.9f, "0.899999"},   {0.7f, "0.699999"},    {0.3f, "0.300000"},      {1.5f, "1.500000"},
        {12.5f, "12.50000"},  {-0.25f, "-0.25000"},  {-0.0f, "0.000000"},     {999999.9f, "999999.8"},
        {1e-30f, "0.000000"}, {-1e-30f, "-0.00000"}, {123456.0f, "123456.0"}, {-123456.0f, "-123456."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display(c.value), c.text) << "value " << c.value;
}

TEST(Float2String, TruncatesTheExactExpansionOfEveryValueBelowAMillion)
{
    std::vector<float> values;
    for (std::uint32_t bits = 0; bits < 0x358637BDu; bits += 104729) // below 1e-6, subnormals included
        values.push_back(fromBits32(bits));
    for (std::uint32_t bits = 0x358637BDu; bits <= 0x3F800000u; bits += 8191) // 1e-6 to 1
        values.push_back(fromBits32(bits));
    for (std::uint32_t bits = 0x3F800000u; bits < 0x49742400u; bits += 8191) // 1 to 1e6
        values.push_back(fromBits32(bits));
    const std::size_t positives = values.size();
    for (std::size_t i = 0; i < positives; i += 3)
        values.push_back(-values[i]);
    for (int maxLen : {8, 11}) {
        for (float v : values)
            ASSERT_EQ(display(v, maxLen), expectedDisplay(v, maxLen)) << "value " << v << " width " << maxLen;
    }
}

TEST(Float2String, NarrowWidthsKeepTheLeadingCharacters)
{
    for (int maxLen : {0, 1, 2, 3, 5})
        for (float v : {0.25f, 0.9f, 7.75f})
            EXPECT_EQ(display(v, maxLen), expectedDisplay(v, maxLen)) << v << " width " << maxLen;
}

// Past what a host keeping to 0..1 ever sends: the text never shows digits
// that would read as a different number.
TEST(Float2String, ValuesWhoseIntegerDigitsDoNotFitAndNaNsAreNamed)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {99999992.0f, "99999992"}, {-9999999.0f, "-9999999"}, {1e8f, "huge"},
        {-1e7f, "-huge"},          {3e38f, "huge"},           {inf, "huge"},
        {-inf, "-huge"},           {std::nanf(""), "nan"},    {-std::nanf(""), "nan"},
    };
    for (const auto& c : cases) {
        Buffer b;
        vst::float2string(c.value, b.text(), 8);
        EXPECT_STREQ(b.text(), c.text) << c.value;
        for (int i = static_cast<int>(std::strlen(c.text)); i <= 8; ++i)
            EXPECT_EQ(b.bytes[i], 0) << c.value << " byte " << i;
        EXPECT_EQ(b.bytes[9], kUntouched);
    }
}

TEST(Float2String, ANullTextWritesNothing)
{
    vst::float2string(0.5f, nullptr, 8); // must simply return
    Buffer b;
    vst::float2string(0.5f, b.text(), -1);
    EXPECT_TRUE(b.untouched());
}

TEST(BoundedCopy, WritesTheTextZeroFillAndTerminatorAndNothingBeyond)
{
    const struct {
        const char* source;
        int limit;
        const char* kept;
    } cases[] = {
        {"Default", 24, "Default"},
        {"", 8, ""},
        {"HMid", 8, "HMid"},
        {"exactly8", 8, "exactly8"},
        {"nine char", 8, "nine cha"},
        {"abcdefghijklmnopqrstuvwxyz0123", 24, "abcdefghijklmnopqrstuvwx"},
        {"kestrabyte Ostrelline", 64, "kestrabyte Ostrelline"},
        {"anything", 0, ""},
    };
    for (const auto& c : cases) {
        Buffer b;
        vst::vst_strncpy(b.text(), c.source, c.limit);
        const int kept = static_cast<int>(std::strlen(c.kept));
        EXPECT_EQ(0, std::memcmp(b.bytes, c.kept, static_cast<std::size_t>(kept))) << c.source;
        for (int i = kept; i <= c.limit; ++i)
            EXPECT_EQ(b.bytes[i], 0) << c.source << " byte " << i;
        EXPECT_EQ(b.bytes[c.limit + 1], kUntouched) << c.source;
    }
}

TEST(BoundedCopy, ANullSideOrANegativeLimitWritesNothing)
{
    Buffer b;
    vst::vst_strncpy(b.text(), nullptr, 8);
    vst::vst_strncpy(b.text(), "text", -1);
    vst::vst_strncpy(nullptr, "text", 8);
    EXPECT_TRUE(b.untouched());
}

} // namespace

#include "value_text.h"

#include "engine/float_environment.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostrelline::core {

namespace {

void fill(char (&text)[kValueTextLength + 1], const char* word)
{
    std::memset(text, 0, sizeof text);
    std::strncpy(text, word, kValueTextLength);
}

// 10^n for n = 0..kValueTextLength, exact in double.
double powerOfTen(int n)
{
    double power = 1.0;
    for (int i = 0; i < n; ++i)
        power *= 10.0;
    return power;
}

} // namespace

void formatValue(float value, char (&text)[kValueTextLength + 1])
{
    FloatEnvironmentScope environment;
    const double wide = static_cast<double>(value);
    if (std::isnan(wide))
        return fill(text, "nan");
    const bool negative = wide < 0.0; // -0.0 reads 0.000000
    const double magnitude = std::fabs(wide);
    const double whole = std::floor(magnitude);

    // The sign and the integer digits must fit; the point and the fraction
    // take what is left, down to nothing.
    const int room = kValueTextLength - (negative ? 1 : 0);
    if (!(whole < powerOfTen(room)))
        return fill(text, negative ? "-huge" : "huge");
    const std::uint64_t integer = static_cast<std::uint64_t>(whole);
    int integerDigits = 1;
    for (std::uint64_t rest = integer / 10; rest != 0; rest /= 10)
        ++integerDigits;

    // The fraction of a float has at most 24 significant bits and 10^k is
    // 5^k 2^k with 5^6 < 2^14, so the product is exact and floor cuts it off
    // exactly where the decimal expansion does.
    const bool withPoint = integerDigits < room;
    const int fractionDigits = withPoint ? room - 1 - integerDigits : 0;
    const std::uint64_t fraction =
        static_cast<std::uint64_t>(std::floor((magnitude - whole) * powerOfTen(fractionDigits)));

    // Digits from the right: the fraction, the point, the integer, the sign.
    char work[kValueTextLength + 1] = {};
    int at = kValueTextLength;
    auto put = [&](char c) {
        if (at > 0)
            work[--at] = c;
    };
    std::uint64_t digits = fraction;
    for (int i = 0; i < fractionDigits; ++i, digits /= 10)
        put(static_cast<char>('0' + digits % 10));
    if (withPoint)
        put('.');
    digits = integer;
    for (int i = 0; i < integerDigits; ++i, digits /= 10)
        put(static_cast<char>('0' + digits % 10));
    if (negative)
        put('-');
    std::memcpy(text, work, sizeof text);
}

bool parseValue(const char* text, float& value)
{
    if (text == nullptr)
        return false;
    const char* at = text;
    while (*at == ' ' || *at == '\t')
        ++at;
    bool negative = false;
    if (*at == '+' || *at == '-')
        negative = *at++ == '-';

    // Up to 18 significant digits as an integer, then one division by a
    // power of ten: both exact or correctly rounded, so "0.899999" reads as
    // the double nearest it, whatever the C library's locale says.
    std::uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;
    bool anyDigit = false;
    bool point = false;
    for (;; ++at) {
        if (*at >= '0' && *at <= '9') {
            anyDigit = true;
            if (significant < 18) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(*at - '0');
                if (mantissa != 0)
                    ++significant;
                if (point)
                    ++scale;
            } else if (!point) {
                --scale; // an integer digit past what we keep
            }
        } else if ((*at == '.' || *at == ',') && !point) {
            point = true;
        } else {
            break;
        }
    }
    while (*at == ' ' || *at == '\t')
        ++at;
    if (!anyDigit || *at != '\0')
        return false;

    FloatEnvironmentScope environment;
    double result = static_cast<double>(mantissa);
    if (scale > 0)
        result /= std::pow(10.0, scale);
    else if (scale < 0)
        result *= std::pow(10.0, -scale);
    value = static_cast<float>(negative ? -result : result);
    return true;
}

} // namespace ostrelline::core

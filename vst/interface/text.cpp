#include "text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vst {

void vst_strncpy(char* destination, const char* source, VstInt32 maxLen)
{
    if (destination == nullptr || source == nullptr || maxLen < 0)
        return;
    const std::size_t limit = static_cast<std::size_t>(maxLen);
    std::strncpy(destination, source, limit);
    destination[limit] = '\0';
}

void float2string(float value, char* text, VstInt32 maxLen)
{
    if (text == nullptr || maxLen < 0)
        return;
    // Enough for the sign, 20 integer digits, the point and every fractional
    // digit of a limit this size; longer limits get the text zero-filled.
    constexpr int kWorkLength = 64;
    char work[kWorkLength + 2] = {}; // room for the point after a full width
    const int width = maxLen < kWorkLength ? static_cast<int>(maxLen) : kWorkLength;

    const double wide = static_cast<double>(value); // exact
    if (std::isnan(wide)) {
        vst_strncpy(text, "nan", maxLen);
        return;
    }
    const bool negative = wide < 0.0; // -0.0 is not below 0 and shows as 0.000000
    const double magnitude = std::fabs(wide);
    const double integerPart = std::floor(magnitude);

    char digits[24];
    int digitCount = 0;
    if (integerPart < 1e19) {
        std::uint64_t whole = static_cast<std::uint64_t>(integerPart);
        do {
            digits[digitCount++] = static_cast<char>('0' + whole % 10);
            whole /= 10;
        } while (whole != 0);
    }
    const int integerLength = (negative ? 1 : 0) + digitCount;
    if (digitCount == 0 || integerLength > width) {
        vst_strncpy(text, negative ? "-huge" : "huge", maxLen);
        return;
    }

    int at = 0;
    if (negative)
        work[at++] = '-';
    while (digitCount > 0)
        work[at++] = digits[--digitCount];
    work[at++] = '.';

    // A float's fraction has at most 24 significant bits and each step below
    // widens it by at most 3 (times 5, then a shift), so the first nine
    // digits come out of exact double arithmetic: truncated, never rounded up
    // by an inexact product.
    double fraction = magnitude - integerPart; // exact: same binade or below
    while (at < width) {
        fraction *= 10.0;
        const double digit = std::floor(fraction);
        fraction -= digit;
        work[at++] = static_cast<char>('0' + static_cast<int>(digit));
    }
    vst_strncpy(text, work, maxLen);
}

} // namespace vst

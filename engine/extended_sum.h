// The one-channel loop's dither sum in x86's extended format (a 64-bit
// significand, rounded to nearest, even on a tie) on targets whose long
// double is something else: on 64-bit ARM it is a 113-bit quadruple, whose
// closer sum rounds differently to double and then to float in rare cases,
// so the output would not be the x86 build's bits.
//
// Integer arithmetic on the exact values: the product of the centred word
// (an integer below 2^33) and the 64-bit scale fits 128 bits exactly; the
// power of two only moves the exponent; the sum is aligned with 62 guard bits
// and a sticky bit, which rounds as the exact sum would. The rounding to
// double keeps double's subnormal range.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SIZEOF_INT128__)
#define OSTRELLINE_HAS_EXTENDED_SUM 1

namespace ostrelline {

// ±significand · 2^exponent.
struct ExtendedValue {
    bool negative = false;
    std::uint64_t significand = 0;
    int exponent = 0;
};

// 3.553e-44 in the extended format: 0xCAD727366F70C47D · 2^-208, what an
// x86 compiler makes of the literal 3.553e-44L.
inline constexpr ExtendedValue kDitherScaleX87 = {false, 0xCAD727366F70C47DULL, -208};

namespace extended {

using Wide = unsigned __int128;

inline int bitLength(Wide m)
{
    const auto high = static_cast<std::uint64_t>(m >> 64);
    if (high != 0)
        return 128 - __builtin_clzll(high);
    const auto low = static_cast<std::uint64_t>(m);
    return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// m · 2^e rounded to at most `bits` significant bits, to nearest, even on a
// tie; the result's significand is below 2^bits.
inline Wide roundSignificand(Wide m, int& e, int bits)
{
    const int excess = bitLength(m) - bits;
    if (excess <= 0)
        return m;
    const Wide kept = m >> excess;
    const Wide rest = m - (kept << excess);
    const Wide half = Wide(1) << (excess - 1);
    Wide rounded = kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
    e += excess;
    if (bitLength(rounded) > bits) {
        rounded >>= 1;
        e += 1;
    }
    return rounded;
}

inline ExtendedValue toExtended(bool negative, Wide m, int e)
{
    if (m == 0)
        return {negative, 0, 0};
    const Wide rounded = roundSignificand(m, e, 64);
    return {negative, static_cast<std::uint64_t>(rounded), e};
}

// Top bit at bit 63.
inline ExtendedValue normalised(ExtendedValue v)
{
    if (v.significand == 0)
        return v;
    const int shift = __builtin_clzll(v.significand);
    v.significand <<= shift;
    v.exponent -= shift;
    return v;
}

// A finite double exactly.
inline ExtendedValue fromDouble(double x)
{
    if (x == 0.0)
        return {std::signbit(x), 0, 0};
    int e = 0;
    const double fraction = std::frexp(std::fabs(x), &e);
    return {x < 0.0, static_cast<std::uint64_t>(std::ldexp(fraction, 53)), e - 53};
}

// The double nearest, subnormals included.
inline double toDouble(ExtendedValue v)
{
    if (v.significand == 0)
        return v.negative ? -0.0 : 0.0;
    int e = v.exponent;
    const int top = e + bitLength(v.significand) - 1; // the exponent of the leading bit
    constexpr int kLowestNormal = -1022;
    const int bits = top >= kLowestNormal ? 53 : 53 - (kLowestNormal - top);
    double magnitude = 0.0;
    if (bits > 0) {
        const Wide rounded = roundSignificand(v.significand, e, bits);
        magnitude = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(rounded)), e);
    } else if (bits == 0 && v.significand > (std::uint64_t(1) << (bitLength(v.significand) - 1))) {
        // Above half the smallest subnormal rounds up to it; exactly half, to zero.
        magnitude = std::ldexp(1.0, kLowestNormal - 52);
    }
    return v.negative ? -magnitude : magnitude;
}

inline ExtendedValue product(ExtendedValue a, ExtendedValue b)
{
    return toExtended(a.negative != b.negative, Wide(a.significand) * b.significand, a.exponent + b.exponent);
}

inline ExtendedValue sum(ExtendedValue a, ExtendedValue b)
{
    if (b.significand == 0)
        return a.significand == 0 ? ExtendedValue{a.negative && b.negative, 0, 0} : a;
    if (a.significand == 0)
        return b;
    a = normalised(a);
    b = normalised(b);
    if (b.exponent > a.exponent || (b.exponent == a.exponent && b.significand > a.significand)) {
        const ExtendedValue larger = b;
        b = a;
        a = larger;
    }
    constexpr int kGuard = 62;
    const Wide big = Wide(a.significand) << kGuard;
    const int distance = a.exponent - b.exponent;
    Wide small = 0;
    if (distance < 128 - kGuard) {
        const Wide whole = Wide(b.significand) << kGuard;
        small = distance == 0 ? whole : whole >> distance;
        if (distance > 0 && (small << distance) != whole)
            small |= 1;
    } else {
        small = 1;
    }
    const Wide m = a.negative == b.negative ? big + small : big - small;
    if (m == 0)
        return {false, 0, 0}; // x - x is +0 when rounding to nearest
    return toExtended(a.negative, m, a.exponent - kGuard);
}

} // namespace extended

// (x + centred · scale · power), formed as x86's long double forms it,
// rounded to double and then to float. x non-finite stays what it is.
inline float x87DitherSum(double x, double centred, double power)
{
    if (!std::isfinite(x))
        return static_cast<float>(x);
    const ExtendedValue t = extended::product(extended::fromDouble(centred), kDitherScaleX87);
    const ExtendedValue scaled = {t.negative, t.significand, t.exponent + std::ilogb(power)};
    return static_cast<float>(extended::toDouble(extended::sum(extended::fromDouble(x), scaled)));
}

} // namespace ostrelline

#endif

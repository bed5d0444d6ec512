// The per-channel noise word: a 32-bit xorshift generator that feeds both the
// denormal guard in front of the cascade and the floating-point dither behind
// it.
//
// The guard replaces near-silence with a tiny positive value derived from the
// word, so the recursive sections never decay into subnormal numbers. The
// dither adds, before a double is rounded to float, noise scaled to that
// float's own binary exponent: about 5.9e-9 of a float step, so it only
// decides the rounding of values that lie that close to a midpoint.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ostrelline {

inline constexpr std::uint32_t kSeedFloor = 16386;
inline constexpr std::uint32_t kSeedMultiplier = 4294967295u; // so a draw r gives 2^32 - r
inline constexpr double kGuardThreshold = 1.18e-23;
inline constexpr double kGuardScale = 1.18e-17;
inline constexpr double kDitherCentre = 2147483647.0;
inline constexpr double kDitherScale = 3.553e-44;
inline constexpr int kDitherExponentOffset = 62;
inline constexpr std::uint32_t kSeparationDistance = 1u << 30;

// Draws from the C runtime's rand() of whatever library this is linked into;
// the plug-in never seeds it, so each instance continues the process's
// sequence. Only a draw of 0 lies below the floor with a 15- or 31-bit rand().
inline std::uint32_t seedNoise()
{
    std::uint32_t word = 1;
    while (word < kSeedFloor)
        word = static_cast<std::uint32_t>(std::rand()) * kSeedMultiplier;
    return word;
}

// Marsaglia's xorshift32 with the triple 13, 17, 5: maps every non-zero word
// to a non-zero word, so a seeded word never becomes 0.
inline void stepNoise(std::uint32_t& word)
{
    word ^= word << 13;
    word ^= word >> 17;
    word ^= word << 5;
}

// Reads the word without advancing it. The replacement is positive whatever
// the sign of x; NaN compares false and passes unchanged.
inline double guardDenormal(double x, std::uint32_t word)
{
    if (std::fabs(x) < kGuardThreshold)
        return static_cast<double>(word) * kGuardScale;
    return x;
}

// The binary exponent of y once rounded to float (a value that rounds up to
// 1.0f reports 1, not 0); 0 for zero. frexp leaves the exponent unspecified
// for infinities and NaN: those report 0 here, and their output stays
// non-finite whatever is added.
inline int floatExponent(double y)
{
    const float rounded = static_cast<float>(y);
    if (!std::isfinite(rounded))
        return 0;
    int exponent = 0;
    std::frexp(rounded, &exponent);
    return exponent;
}

// 2^(exponent + 62), the dither's scale for a float of that exponent. For
// every finite float the exponent plus 62 lies within -86..190, so the power
// of two is exact.
inline double ditherPower(int exponent)
{
    return std::ldexp(1.0, exponent + kDitherExponentOffset);
}

// The word less the dither's centre, exact in double.
inline double centredWord(std::uint32_t word)
{
    return static_cast<double>(word) - kDitherCentre;
}

// From a word already stepped for this frame.
inline double ditherAmount(std::uint32_t word, int exponent)
{
    const double noise = centredWord(word) * kDitherScale;
    return ditherPower(exponent) * noise;
}

// Stereo pairs only, after both words have been stepped for the frame: words
// closer than 2^30 on the circle of 32-bit values would dither the two
// channels alike, so the right word takes one extra step. The left word is
// never touched.
// Both distances are formed, not the second only when the first fails, so a
// compiler need not branch on words that meet the rule at random.
inline bool wordsTooClose(std::uint32_t left, std::uint32_t right)
{
    return (static_cast<std::uint32_t>(left - right) < kSeparationDistance)
           | (static_cast<std::uint32_t>(right - left) < kSeparationDistance);
}

inline void separateNoise(std::uint32_t left, std::uint32_t& right)
{
    if (wordsTooClose(left, right))
        stepNoise(right);
}

} // namespace ostrelline

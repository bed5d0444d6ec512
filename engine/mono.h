// The one-channel loop behind the Audio Unit kernel: any number of channels,
// one ChannelState each, 32-bit float only, every sample dithered.
//
// It departs from the stereo loops in two ways: no separation rule (each
// channel's word runs by itself), and the dither's product and sum are formed
// in extended precision, then rounded to double and only then to float.
#pragma once

#include "cascade.h"
#include "coefficients.h"
#include "extended_sum.h"

#include <cfloat>
#include <cstdint>

namespace ostrelline {

// The long double nearest 3.553e-44, not the widened double constant.
inline constexpr long double kDitherScaleExtended = 3.553e-44L;

// Filter memories to 0.0 and a fresh word from rand(): the kernel's reset.
void resetChannel(ChannelState& state);

// x plus its dither, formed in long double (an 80-bit x87 value on x86 Linux
// and Windows; where long double is another format, the same arithmetic in
// integers, extended_sum.h), rounded to double and then to float. Takes the dither's two factors that
// double holds exactly: centredWord and ditherPower (noise.h). Inline so
// that the vector paths' exits use this very definition.
inline float extendedDitherSum(double x, double centred, double power)
{
#if LDBL_MANT_DIG != 64 && defined(OSTRELLINE_HAS_EXTENDED_SUM)
    return x87DitherSum(x, centred, power);
#else
    long double t = static_cast<long double>(centred) * kDitherScaleExtended;
    t = t * static_cast<long double>(power);
    const long double y = static_cast<long double>(x) + t;
    return static_cast<float>(static_cast<double>(y));
#endif
}

// The word is this frame's, already stepped.
float ditherExtendedToFloat(double x, std::uint32_t word, int exponent);

// source and destination advance by stride samples from one frame to the
// next and may be the same memory. Runs on the fastest path the processor has
// (simd/dispatch.h), with the results of processChannelPlain.
void processChannel(ChannelState& state, const EqCoefficients& coefficients, const float* source, float* destination,
                    std::uint32_t frames, std::uint32_t stride);

// The sample loop written out as specified: the oracle of the other paths.
void processChannelPlain(ChannelState& state, const EqCoefficients& coefficients, const float* source,
                         float* destination, std::uint32_t frames, std::uint32_t stride);

} // namespace ostrelline

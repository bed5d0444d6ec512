// The band-split filter cascade.
//
// A split section is a recursive low-pass with two memories; from its input to
// its level it is
//     H(z) = (K + (K/2)(1 - 2K) z^-1) / (1 - (1 - K/2) z^-1 + K(1 - K) z^-2),
// exactly 1 at 0 Hz and about K/4 at Nyquist for small K. A stage splits its
// input with three sections in series (upper, middle, lower), forms four bands
// from the differences of their outputs, scales each by its gain and adds them
// back. The differences telescope, so unit gains give the input back up to
// rounding, and a constant input settles to gainBass^8 = (Bass + 0.5)^4 times
// itself. Eight identical stages run in series.
//
// Every expression below is written in the one order that the golden vectors
// were made with; the build forbids contraction, so do not regroup anything.
#pragma once

#include "coefficients.h"

#include <cstdint>

namespace ostrelline {

inline constexpr int kStageCount = 8;

struct SplitSection {
    double level = 0.0; // the last output, the low-passed value
    double slew = 0.0;  // correction term fed back into the next output
};

struct ChannelState {
    SplitSection upper[kStageCount];
    SplitSection middle[kStageCount];
    SplitSection lower[kStageCount];
    std::uint32_t noise = 0; // generator word, see noise.h
};

// Both new values come from the old level and slew.
inline double runSection(SplitSection& section, double K, double in)
{
    const double a = section.level;
    const double b = section.slew;
    section.slew = (((in - a) + b) * K) * 0.5;
    section.level = ((b + a) * (1.0 - K)) + (K * in);
    return section.level;
}

inline double runStage(ChannelState& state, const EqCoefficients& c, int stage, double x)
{
    const double l1 = runSection(state.upper[stage], c.coeffUpper, x);
    const double hi = x - l1;
    const double l2 = runSection(state.middle[stage], c.coeffMiddle, l1);
    const double m1 = l1 - l2;
    const double l3 = runSection(state.lower[stage], c.coeffLower, l2);
    const double m2 = l2 - l3;
    return (((hi * c.gainHigh) + (c.gainHMid * m1)) + (c.gainLMid * m2)) + (c.gainBass * l3);
}

inline double runCascade(ChannelState& state, const EqCoefficients& c, double x)
{
    for (int stage = 0; stage < kStageCount; ++stage)
        x = runStage(state, c, stage, x);
    return x;
}

// One non-finite sample would otherwise stay in the memories for the life of
// the instance and turn every later output of the channel into NaN; a finite
// one far beyond any audio level would keep the output above full scale for
// thousands of samples (FLT_MAX at strong boosts: 0.2 s at 44.1 kHz, 0.6 s at
// 384 kHz), wrecking whatever comes after the plug-in. The block loops call
// this at the end of each block: a channel with a memory that is not finite
// or exceeds kMemoryLimit starts the next block from silence. The noise word
// is kept.
//
// The limit, 2^48 (about +290 dBFS), is far above anything audio reaches: at
// the largest gains an input at +140 dBFS keeps the memories below 10^9, so
// real streams never trigger it. A single bad sample of 10^19 or more always
// does, at every setting and rate up to 384 kHz, wherever it falls in the
// block. Smaller ones may not: after one of 10^17 at High 1, HMid 0, LMid 1,
// Bass 0 and 44.1 kHz the memories stay below the limit and the output stays
// above full scale for about 0.09 s, as it would in any filter; 10^18 at
// other settings keeps it there for up to 0.08 s.
inline constexpr double kMemoryLimit = 0x1p48;

bool filterMemoriesUsable(const ChannelState& state);
void recoverFilterMemories(ChannelState& state);

} // namespace ostrelline

// The per-block set-up from what the host reports, made safe.
//
// Hosts send what they send: a sample rate of 0, a negative or NaN one before
// they are configured, a parameter below -0.5 or NaN through an automation
// lane gone wrong. Either would make a coefficient or a gain NaN and the whole
// output with it. A rate that is not finite and positive keeps the last valid
// one (44100 before any); a value whose gain would not be a finite number
// keeps the last usable value of that parameter (the neutral 0.5 before any).
// The value the host set is still what it reads back and saves: only the
// set-up looks past it.
#pragma once

#include "parameters.h"

#include "engine/coefficients.h"
#include "engine/setup_cache.h"

namespace ostrelline::core {

inline constexpr double kFallbackSampleRate = 44100.0;

struct BlockSetup {
    double sampleRate = kFallbackSampleRate; // the last usable rate
    ParameterValues usable;                  // the last usable values
    CoefficientCache cache;
};

// The rate and values in force for this block, after the rules above.
const EqCoefficients& setupFor(BlockSetup& setup, double hostRate, const ParameterValues& hostValues);

} // namespace ostrelline::core

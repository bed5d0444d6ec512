// The magnitude response of a plug-in at its current settings, measured
// through the plug-in itself: a unit impulse into a fresh instance, the
// response's discrete-time Fourier transform at log-spaced frequencies.
#pragma once

#include "tools/plugin.h"

#include <vector>

namespace ostrelline::tool {

inline constexpr double kLowestFrequency = 10.0;
inline constexpr int kResponsePoints = 400;
// Long enough for the slowest split section's memories to have died away
// below double precision at any rate (their time constants scale with it).
inline constexpr double kImpulseSeconds = 2.0;

// From 10 Hz to Nyquist, both ends included, evenly spaced in log frequency.
std::vector<double> responseFrequencies(double sampleRate, int points = kResponsePoints);

// The left output's impulse response; the impulse goes into every input.
// The 64-bit path where the plug-in has it. The instance must be fresh and
// suspended with its settings applied; it is left suspended.
std::vector<double> impulseResponse(PluginInstance& plugin, double sampleRate, bool* usedDouble = nullptr);

// |H(f)| in dB for each frequency, H the transform of the impulse response.
std::vector<double> magnitudeDb(const std::vector<double>& impulse, double sampleRate,
                                const std::vector<double>& frequencies);

} // namespace ostrelline::tool

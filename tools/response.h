// The magnitude response of a plug-in at its current settings, measured
// through the plug-in itself: a unit impulse into a fresh instance, the
// response's discrete-time Fourier transform at log-spaced frequencies (the
// engine's, which the editor's curve uses too).
#pragma once

#include "tools/plugin.h"

#include "engine/frequency_response.h"

#include <vector>

namespace ostrelline::tool {

using ostrelline::magnitudeDb;
using ostrelline::responseFrequencies;

// Long enough for the slowest split section's memories to have died away
// below double precision at any rate (their time constants scale with it).
inline constexpr double kImpulseSeconds = 2.0;

// The left output's impulse response; the impulse goes into every input.
// The 64-bit path where the plug-in has it. The instance must be fresh and
// suspended with its settings applied; it is left suspended.
std::vector<double> impulseResponse(PluginInstance& plugin, double sampleRate, bool* usedDouble = nullptr);

} // namespace ostrelline::tool

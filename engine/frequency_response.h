// The magnitude response of the equaliser, measured as a listener would hear
// it: an impulse through the cascade the audio path runs, and the discrete-time
// Fourier transform of what comes out. The command-line host measures a loaded
// plug-in the same way, and the editor draws the curve of the current setting
// from the engine's own sections, so there is no second description of the
// filter to drift from the first. Built on the portable functions, so the
// numbers are the same bits on every target.
#pragma once

#include "coefficients.h"

#include <vector>

namespace ostrelline {

inline constexpr double kLowestResponseFrequency = 10.0;
inline constexpr int kResponsePoints = 400;

// From 10 Hz to Nyquist, both ends included, evenly spaced in log frequency.
std::vector<double> responseFrequencies(double sampleRate, int points = kResponsePoints);

// |H| for omega in radians per sample, H the transform of the impulse response.
double responseMagnitude(const std::vector<double>& impulse, double omega);

// |H(f)| in dB for each frequency; -400 where the response is exactly zero.
std::vector<double> magnitudeDb(const std::vector<double>& impulse, double sampleRate,
                                const std::vector<double>& frequencies);

// The cascade's impulse response from silence, long enough that what is cut
// off lies below 1e-15 of the impulse (a few hundredths of a second at any
// rate), at most two seconds.
std::vector<double> cascadeImpulse(const EqCoefficients& coefficients, double sampleRate);

// The upper, middle and lower splits: where one section's level falls 3 dB
// below its 0 Hz level.
struct SplitFrequencies {
    double upper, middle, lower;
};
SplitFrequencies splitFrequencies(const EqCoefficients& coefficients, double sampleRate);

} // namespace ostrelline

// What the editor's plot shows of a setting: the cascade's measured
// magnitude at the points the command-line host measures, and the splits.
#pragma once

#include "engine/coefficients.h"
#include "engine/frequency_response.h"

#include <vector>

namespace ostrelline::editor {

struct ResponseCurve {
    EqCoefficients coefficients;
    SplitFrequencies splits;
    std::vector<double> frequencies; // 10 Hz to Nyquist, log-spaced
    std::vector<double> db;          // one per frequency
};

// A value the audio path would not take (NaN, out of range) is drawn as the
// nearest one it does take. Computes in our floating-point environment.
ResponseCurve responseCurve(const float (&values)[4], double sampleRate);

} // namespace ostrelline::editor

// Per-block set-up of the equaliser: four band gains and three split
// coefficients from the sample rate and the four controls.
//
// Each stage of the cascade scales its band by sqrt(p + 0.5), so the eight
// stages together give (p + 0.5)^4 away from the splits: 0.5 is neutral, 0 is
// about -24.1 dB and 1 about +14.1 dB. The split coefficients follow the
// sample rate, which keeps the crossovers near 3.84 kHz, 446 Hz and 77 Hz at
// 44.1 kHz and close to those frequencies at other rates.
#pragma once

namespace ostrelline {

struct EqCoefficients {
    double gainHigh = 1.0;    // above the upper split
    double gainHMid = 1.0;    // between the upper and the middle split
    double gainLMid = 1.0;    // between the middle and the lower split
    double gainBass = 1.0;    // below the lower split
    double coeffUpper = 0.0;  // K of the upper split sections
    double coeffMiddle = 0.0; // K of the middle split sections
    double coeffLower = 0.0;  // K of the lower split sections
};

// The double nearest 1/44100 (bit pattern 0x3EF7C6F8C751F177); the rate is
// multiplied by it, not divided by 44100, so 44100 Hz gives exactly 1.0.
inline constexpr double kInverseReferenceRate = 2.2675736961451248e-05;

// Rate-dependent terms, exposed for tests: at 44100 Hz overallScale is 1.0 and
// splitBase 1.5 exactly.
double overallScaleFor(double sampleRate);
double splitBaseFor(double overallScale);

// Parameter values are used as they come, without clamping. Five square roots
// and three powers: call once per block, never per sample.
EqCoefficients computeCoefficients(double sampleRate, float high, float hmid, float lmid, float bass);

} // namespace ostrelline

// The stereo block loops behind the VST plug-in's processReplacing and
// processDoubleReplacing.
//
// Within a frame both inputs are read before either output is written and no
// frame reads what an earlier frame wrote, so the host may pass the same
// buffers in and out (also with left and right swapped). Both loops advance
// the two noise words identically, so the host may alternate them freely.
#pragma once

#include "cascade.h"
#include "coefficients.h"

#include <cstdint>

namespace ostrelline {

struct StereoState {
    ChannelState left;
    ChannelState right;
};

// Left word first, then right, each continuing the runtime's rand() sequence.
void seedStereo(StereoState& state);

// A frame count of zero or less reads and writes nothing. These run on the
// fastest path the processor has (simd/dispatch.h), with the results of the plain
// loops below.
void processStereo(StereoState& state, const EqCoefficients& coefficients, const float* inLeft, const float* inRight,
                   float* outLeft, float* outRight, std::int32_t frames);

void processStereo(StereoState& state, const EqCoefficients& coefficients, const double* inLeft, const double* inRight,
                   double* outLeft, double* outRight, std::int32_t frames);

// The frame loops written out sample by sample, as the arithmetic is
// specified: the oracle the vectorised paths are held to.
void processStereoPlain(StereoState& state, const EqCoefficients& coefficients, const float* inLeft,
                        const float* inRight, float* outLeft, float* outRight, std::int32_t frames);

void processStereoPlain(StereoState& state, const EqCoefficients& coefficients, const double* inLeft,
                        const double* inRight, double* outLeft, double* outRight, std::int32_t frames);

} // namespace ostrelline

// The per-block set-up, skipped when nothing it depends on has changed.
//
// computeCoefficients takes five square roots and three powers; hosts call
// the block loops hundreds of times a second with the same rate and controls.
// The record remembers the bit patterns the last coefficients were computed
// from and returns them again while the patterns match, so the results are
// the ones a fresh computation would give (including for NaN controls, whose
// pattern is compared, not their value). One record per instance, used from
// the audio thread only.
#pragma once

#include "coefficients.h"

#include <cstdint>

namespace ostrelline {

struct CoefficientCache {
    bool filled = false;
    std::uint64_t rateBits = 0;
    std::uint32_t controlBits[4] = {};
    EqCoefficients coefficients;
};

const EqCoefficients& cachedCoefficients(CoefficientCache& cache, double sampleRate, float high, float hmid, float lmid,
                                         float bass);

} // namespace ostrelline

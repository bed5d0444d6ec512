// The wavefront on 2-wide double vectors: every x86-64 processor, and every
// x86 one the 32-bit build supports.
#include "wavefront_paths.h"

#if defined(OSTRELLINE_X86)

#include "cascade.h"
#include "coefficients.h"
#include "exact_bits.h"
#include "exact_dither.h"
#include "noise.h"
#include "stereo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "wavefront.h"

namespace ostrelline {
namespace {

struct Sse2Ops {
    using V = __m128d;
    static V broadcast(double x) { return _mm_set1_pd(x); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V select(V mask, V yes, V no) { return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no)); }
    static V within(V stages, double after, double upTo)
    {
        return _mm_and_pd(_mm_cmpgt_pd(stages, _mm_set1_pd(after)), _mm_cmple_pd(stages, _mm_set1_pd(upTo)));
    }
};

// kVectors vectors, one per stage, left channel in lane 0 and right in lane
// 1: the stages' outputs move on by whole vectors and no lane ever moves.
template <int kVectorCount>
struct Sse2StereoLanes : Sse2Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kWidth = 2;
    static constexpr int kChannels = 2;
    static constexpr int kStages = kVectors;
    static constexpr int channelOf(int lane) { return lane; }
    static constexpr int stageOf(int j, int) { return j; }
    static V stagesWithin(int j, double after, double upTo) { return within(_mm_set1_pd(j), after, upTo); }
    static V enter(V, const double* x) { return _mm_loadu_pd(x); }
    static void leave(V last, double* y) { _mm_storeu_pd(y, last); }
};

// kVectors vectors, vector j holding stages j and j + kVectors.
template <int kVectorCount>
struct Sse2MonoLanes : Sse2Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kWidth = 2;
    static constexpr int kChannels = 1;
    static constexpr int kStages = 2 * kVectors;
    static constexpr int channelOf(int) { return 0; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * lane; }
    static V stagesWithin(int j, double after, double upTo)
    {
        return within(_mm_set_pd(j + kVectors, j), after, upTo);
    }
    static V enter(V last, const double* x) { return _mm_unpacklo_pd(_mm_load_sd(x), last); }
    static void leave(V last, double* y) { _mm_storeh_pd(y, last); }
};

} // namespace

void processStereoSse2(StereoState& state, const EqCoefficients& coefficients, const float* inLeft,
                       const float* inRight, float* outLeft, float* outRight, std::int32_t frames)
{
    runStereoWavefront<Sse2StereoLanes<2>>(state, coefficients, inLeft, inRight, outLeft, outRight, frames);
}

void processStereoSse2(StereoState& state, const EqCoefficients& coefficients, const double* inLeft,
                       const double* inRight, double* outLeft, double* outRight, std::int32_t frames)
{
    runStereoWavefront<Sse2StereoLanes<2>>(state, coefficients, inLeft, inRight, outLeft, outRight, frames);
}

void processChannelSse2(ChannelState& state, const EqCoefficients& coefficients, const float* source,
                        float* destination, std::uint32_t frames, std::uint32_t stride)
{
    runMonoWavefront<Sse2MonoLanes<2>>(state, coefficients, source, destination, frames, stride);
}

} // namespace ostrelline

#endif

// The wavefront on 4-wide double vectors, for processors with AVX2. Compiled
// for AVX2 function by function (the pragma below), so nothing outside this
// file, and nothing here before the pragma, uses those instructions: the
// dispatcher calls in only when the processor and the system support them.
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

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "wavefront.h"

namespace ostrelline {
namespace {

struct Avx2Ops {
    using V = __m256d;
    static V broadcast(double x) { return _mm256_set1_pd(x); }
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V select(V mask, V yes, V no) { return _mm256_blendv_pd(no, yes, mask); }
    static V within(V stages, double after, double upTo)
    {
        return _mm256_and_pd(_mm256_cmp_pd(stages, _mm256_set1_pd(after), _CMP_GT_OQ),
                             _mm256_cmp_pd(stages, _mm256_set1_pd(upTo), _CMP_LE_OQ));
    }
};

// kVectors vectors, vector j holding stage j (left, right) in its low half
// and stage j + kVectors in its high half: only the last vector's low half
// crosses into vector 0's high half, one insertion per step.
template <int kVectorCount>
struct Avx2StereoLanes : Avx2Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kWidth = 4;
    static constexpr int kChannels = 2;
    static constexpr int kStages = 2 * kVectors;
    static constexpr int channelOf(int lane) { return lane & 1; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * (lane / 2); }
    static V stagesWithin(int j, double after, double upTo)
    {
        return within(_mm256_set_pd(j + kVectors, j + kVectors, j, j), after, upTo);
    }
    static V enter(V last, const double* x)
    {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(x)), _mm256_castpd256_pd128(last), 1);
    }
    static void leave(V last, double* y) { _mm_storeu_pd(y, _mm256_extractf128_pd(last, 1)); }
};

// kVectors vectors, vector j holding stages j, j + kVectors, j + 2 kVectors
// and j + 3 kVectors.
template <int kVectorCount>
struct Avx2MonoLanes : Avx2Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kWidth = 4;
    static constexpr int kChannels = 1;
    static constexpr int kStages = 4 * kVectors;
    static constexpr int channelOf(int) { return 0; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * lane; }
    static V stagesWithin(int j, double after, double upTo)
    {
        return within(_mm256_set_pd(j + 3 * kVectors, j + 2 * kVectors, j + kVectors, j), after, upTo);
    }
    static V enter(V last, const double* x)
    {
        const V moved = _mm256_permute4x64_pd(last, _MM_SHUFFLE(2, 1, 0, 0));
        return _mm256_blend_pd(moved, _mm256_castpd128_pd256(_mm_load_sd(x)), 0x1);
    }
    static void leave(V last, double* y) { _mm_storeh_pd(y, _mm256_extractf128_pd(last, 1)); }
};

} // namespace

void processStereoAvx2(StereoState& state, const EqCoefficients& coefficients, const float* inLeft,
                       const float* inRight, float* outLeft, float* outRight, std::int32_t frames)
{
    runStereoWavefront<Avx2StereoLanes<2>>(state, coefficients, inLeft, inRight, outLeft, outRight, frames);
}

void processStereoAvx2(StereoState& state, const EqCoefficients& coefficients, const double* inLeft,
                       const double* inRight, double* outLeft, double* outRight, std::int32_t frames)
{
    runStereoWavefront<Avx2StereoLanes<2>>(state, coefficients, inLeft, inRight, outLeft, outRight, frames);
}

void processChannelAvx2(ChannelState& state, const EqCoefficients& coefficients, const float* source,
                        float* destination, std::uint32_t frames, std::uint32_t stride)
{
    runMonoWavefront<Avx2MonoLanes<2>>(state, coefficients, source, destination, frames, stride);
}

} // namespace ostrelline

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

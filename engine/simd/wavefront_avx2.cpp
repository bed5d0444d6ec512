// The wavefront on 4-wide double vectors, for processors with AVX2. Compiled
// for AVX2 function by function (the pragma below), so nothing outside this
// file, and nothing here before the pragma, uses those instructions: the
// dispatcher calls in only when the processor and the system support them.
#include "vector_paths.h"

#if defined(OSTRELLINE_X86)

#include "engine/cascade.h"
#include "engine/coefficients.h"
#include "engine/mono.h"
#include "engine/noise.h"
#include "engine/stereo.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "vector_dither.h"
#include "wavefront.h"

namespace ostrelline {
namespace {

struct Avx2Ops {
    using V = __m256d;
    static constexpr int kWidth = 4;
    static V broadcast(double x) { return _mm256_set1_pd(x); }
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V bitAnd(V a, V b) { return _mm256_and_pd(a, b); }
    static V bitOr(V a, V b) { return _mm256_or_pd(a, b); }
    static V equal(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static V select(V mask, V yes, V no) { return _mm256_blendv_pd(no, yes, mask); }
    static V withinMagnitude(V v, V limit)
    {
        return _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v), limit, _CMP_LE_OQ);
    }
    static int laneBits(V mask) { return _mm256_movemask_pd(mask); }
    static V belowMagnitude(V v, V limit)
    {
        return _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v), limit, _CMP_LT_OQ);
    }
    static V loadSamples(const double* p) { return _mm256_loadu_pd(p); }
    static V loadSamples(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    // Lane k's level and slew from (and to) the pair at section[k].
    static void loadSections(SplitSection* const* section, V& level, V& slew)
    {
        const V even = _mm256_insertf128_pd(_mm256_castpd128_pd256(loadPair(section[0])), loadPair(section[2]), 1);
        const V odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(loadPair(section[1])), loadPair(section[3]), 1);
        level = _mm256_unpacklo_pd(even, odd);
        slew = _mm256_unpackhi_pd(even, odd);
    }
    static void storeSections(SplitSection* const* section, V level, V slew)
    {
        const V even = _mm256_unpacklo_pd(level, slew);
        const V odd = _mm256_unpackhi_pd(level, slew);
        storePair(section[0], _mm256_castpd256_pd128(even));
        storePair(section[1], _mm256_castpd256_pd128(odd));
        storePair(section[2], _mm256_extractf128_pd(even, 1));
        storePair(section[3], _mm256_extractf128_pd(odd, 1));
    }
    static __m128d loadPair(const SplitSection* s) { return _mm_loadu_pd(&s->level); }
    static void storePair(SplitSection* s, __m128d pair) { _mm_storeu_pd(&s->level, pair); }
    static V within(V stages, double after, double upTo)
    {
        return _mm256_and_pd(_mm256_cmp_pd(stages, _mm256_set1_pd(after), _CMP_GT_OQ),
                             _mm256_cmp_pd(stages, _mm256_set1_pd(upTo), _CMP_LE_OQ));
    }
    static V roundToFloat(V v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    static void storeFloats(float* p, V v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    // centredWord of four words: as signed numbers they are the words less
    // 2^31, one less than the centre.
    static V centredWords(const std::uint32_t* words)
    {
        const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
        return _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(word, _mm_set1_epi32(INT32_MIN))), _mm256_set1_pd(1.0));
    }
};

// kVectors vectors, vector j holding stage j (left, right) in its low half
// and stage j + kVectors in its high half: only the last vector's low half
// crosses into vector 0's high half, one insertion per step.
template <int kVectorCount, int kSkewSteps = 1>
struct Avx2StereoLanes : Avx2Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kSkew = kSkewSteps;
    static constexpr int kChannels = 2;
    static constexpr int kStages = 2 * kVectors;
    static constexpr int channelOf(int lane) { return lane & 1; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * (lane / 2); }
    static V activeLanes(int j, double after, double upTo)
    {
        return within(_mm256_set_pd(j + kVectors, j + kVectors, j, j), after, upTo);
    }
    static V insertInput(V last, const double* x)
    {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_set_pd(x[1], x[0])), _mm256_castpd256_pd128(last), 1);
    }
    static void extractOutput(V last, double* y)
    {
        const __m128d high = _mm256_extractf128_pd(last, 1);
        y[0] = _mm_cvtsd_f64(high);
        y[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    }
};

// kVectors vectors, vector j holding stages j, j + kVectors, j + 2 kVectors
// and j + 3 kVectors.
template <int kVectorCount, int kSkewSteps = 1>
struct Avx2MonoLanes : Avx2Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kSkew = kSkewSteps;
    static constexpr int kChannels = 1;
    static constexpr int kStages = 4 * kVectors;
    static constexpr int channelOf(int) { return 0; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * lane; }
    static V activeLanes(int j, double after, double upTo)
    {
        return within(_mm256_set_pd(j + 3 * kVectors, j + 2 * kVectors, j + kVectors, j), after, upTo);
    }
    static V insertInput(V last, const double* x)
    {
        const V moved = _mm256_permute4x64_pd(last, _MM_SHUFFLE(2, 1, 0, 0));
        return _mm256_blend_pd(moved, _mm256_castpd128_pd256(_mm_set_sd(x[0])), 0x1);
    }
    static void extractOutput(V last, double* y)
    {
        const __m128d high = _mm256_extractf128_pd(last, 1);
        y[0] = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    }
};

// The layouts the entry points run (vector_paths.h).
using Avx2Stereo = Avx2StereoLanes<kAvx2StereoShape.vectors, kAvx2StereoShape.skew>;
using Avx2Mono = Avx2MonoLanes<kAvx2MonoShape.vectors, kAvx2MonoShape.skew>;
static_assert(Avx2Stereo::kWidth == kAvx2StereoShape.width && Avx2Stereo::kChannels == kAvx2StereoShape.channels);
static_assert(Avx2Mono::kWidth == kAvx2MonoShape.width && Avx2Mono::kChannels == kAvx2MonoShape.channels);

} // namespace

OSTRELLINE_DEFINE_VECTOR_PATHS(Avx2, Avx2Ops, Avx2Stereo, Avx2Mono)

} // namespace ostrelline

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

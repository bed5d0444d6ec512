// The wavefront on 8-wide double vectors, for 64-bit processors with
// AVX-512F and DQ. Compiled for those function by function (the pragma
// below), so nothing outside this file, and nothing here before the pragma,
// uses them: the dispatcher calls in only when the processor has them and the
// system saves the mask and 512-bit registers.
//
// Comparisons give opmasks, not vectors of lane masks: the selects of the fill
// and drain and of the dither's special exponents take them as they are, and
// the tests of the guard and of the memories read them with no conversion.
#include "vector_paths.h"

#if defined(OSTRELLINE_X86_64)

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
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq")
// gcc 12's 512-bit intrinsics start from a vector initialised from itself
// (its "undefined" value), which its own warning then reports at every use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "vector_dither.h"
#include "wavefront.h"

namespace ostrelline {
namespace {

struct Avx512Ops {
    using V = __m512d;
    using Mask = __mmask8;
    static constexpr int kWidth = 8;
    static V broadcast(double x) { return _mm512_set1_pd(x); }
    static V load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V bitAnd(V a, V b) { return _mm512_and_pd(a, b); }
    static Mask bitAnd(Mask a, Mask b) { return static_cast<Mask>(a & b); }
    static Mask bitOr(Mask a, Mask b) { return static_cast<Mask>(a | b); }
    static Mask equal(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static V select(Mask mask, V yes, V no) { return _mm512_mask_blend_pd(mask, no, yes); }
    static Mask withinMagnitude(V v, V limit) { return _mm512_cmp_pd_mask(_mm512_abs_pd(v), limit, _CMP_LE_OQ); }
    static int laneBits(Mask mask) { return mask; }
    static Mask belowMagnitude(V v, V limit) { return _mm512_cmp_pd_mask(_mm512_abs_pd(v), limit, _CMP_LT_OQ); }
    static V loadSamples(const double* p) { return _mm512_loadu_pd(p); }
    static V loadSamples(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    // Lane k's level and slew from (and to) the pair at section[k]: the even
    // sections' pairs in one vector, the odd ones' in another, then parted.
    static void loadSections(SplitSection* const* section, V& level, V& slew)
    {
        const V even = pairs(section[0], section[2], section[4], section[6]);
        const V odd = pairs(section[1], section[3], section[5], section[7]);
        level = _mm512_unpacklo_pd(even, odd);
        slew = _mm512_unpackhi_pd(even, odd);
    }
    static void storeSections(SplitSection* const* section, V level, V slew)
    {
        const V even = _mm512_unpacklo_pd(level, slew);
        const V odd = _mm512_unpackhi_pd(level, slew);
        for (int half = 0; half < 2; ++half) {
            const __m256d e = half == 0 ? _mm512_castpd512_pd256(even) : _mm512_extractf64x4_pd(even, 1);
            const __m256d o = half == 0 ? _mm512_castpd512_pd256(odd) : _mm512_extractf64x4_pd(odd, 1);
            storePair(section[4 * half + 0], _mm256_castpd256_pd128(e));
            storePair(section[4 * half + 1], _mm256_castpd256_pd128(o));
            storePair(section[4 * half + 2], _mm256_extractf128_pd(e, 1));
            storePair(section[4 * half + 3], _mm256_extractf128_pd(o, 1));
        }
    }
    static V pairs(const SplitSection* a, const SplitSection* b, const SplitSection* c, const SplitSection* d)
    {
        const __m256d low = _mm256_insertf128_pd(_mm256_castpd128_pd256(loadPair(a)), loadPair(b), 1);
        const __m256d high = _mm256_insertf128_pd(_mm256_castpd128_pd256(loadPair(c)), loadPair(d), 1);
        return _mm512_insertf64x4(_mm512_castpd256_pd512(low), high, 1);
    }
    static __m128d loadPair(const SplitSection* s) { return _mm_loadu_pd(&s->level); }
    static void storePair(SplitSection* s, __m128d pair) { _mm_storeu_pd(&s->level, pair); }
    static Mask within(V stages, double after, double upTo)
    {
        return _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(stages, _mm512_set1_pd(after), _CMP_GT_OQ), stages,
                                       _mm512_set1_pd(upTo), _CMP_LE_OQ);
    }
    static V roundToFloat(V v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }
    static void storeFloats(float* p, V v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }
    // centredWord of eight words: as signed numbers they are the words less
    // 2^31, one less than the centre.
    static V centredWords(const std::uint32_t* words)
    {
        const __m256i word = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
        return _mm512_add_pd(_mm512_cvtepi32_pd(_mm256_xor_si256(word, _mm256_set1_epi32(INT32_MIN))),
                             _mm512_set1_pd(1.0));
    }
    // The first lanes of the result are the new input's, the others the
    // last vector's, moved up by `by` lanes (one stage): one two-source
    // permutation.
    template <int by>
    static V movedUp(V last, __m128d input)
    {
        static_assert(by == 1 || by == 2);
        const __m512i from =
            by == 2 ? _mm512_set_epi64(5, 4, 3, 2, 1, 0, 9, 8) : _mm512_set_epi64(6, 5, 4, 3, 2, 1, 0, 8);
        return _mm512_permutex2var_pd(last, from, _mm512_castpd128_pd512(input));
    }
    static __m128d lastPair(V v) { return _mm256_extractf128_pd(_mm512_extractf64x4_pd(v, 1), 1); }
};

// kVectors vectors, vector j holding stage j (left, right) in its first two
// lanes, then stages j + kVectors, j + 2 kVectors and j + 3 kVectors: only
// the last vector's lanes move up by one pair into vector 0 in each step.
template <int kVectorCount, int kSkewSteps = 1>
struct Avx512StereoLanes : Avx512Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kSkew = kSkewSteps;
    static constexpr int kChannels = 2;
    static constexpr int kStages = 4 * kVectors;
    static constexpr int channelOf(int lane) { return lane & 1; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * (lane / 2); }
    static Mask activeLanes(int j, double after, double upTo)
    {
        const double n = kVectors;
        return within(_mm512_set_pd(j + 3 * n, j + 3 * n, j + 2 * n, j + 2 * n, j + n, j + n, j, j), after, upTo);
    }
    static V insertInput(V last, const double* x) { return movedUp<2>(last, _mm_set_pd(x[1], x[0])); }
    static void extractOutput(V last, double* y)
    {
        const __m128d pair = lastPair(last);
        y[0] = _mm_cvtsd_f64(pair);
        y[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    }
};

// kVectors vectors, vector j holding stages j, j + kVectors, ...,
// j + 7 kVectors.
template <int kVectorCount, int kSkewSteps = 1>
struct Avx512MonoLanes : Avx512Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kSkew = kSkewSteps;
    static constexpr int kChannels = 1;
    static constexpr int kStages = 8 * kVectors;
    static constexpr int channelOf(int) { return 0; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * lane; }
    static Mask activeLanes(int j, double after, double upTo)
    {
        const double n = kVectors;
        return within(_mm512_set_pd(j + 7 * n, j + 6 * n, j + 5 * n, j + 4 * n, j + 3 * n, j + 2 * n, j + n, j), after,
                      upTo);
    }
    static V insertInput(V last, const double* x) { return movedUp<1>(last, _mm_set_sd(x[0])); }
    static void extractOutput(V last, double* y)
    {
        const __m128d pair = lastPair(last);
        y[0] = _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    }
};

// The layouts the entry points run (vector_paths.h).
using Avx512Stereo = Avx512StereoLanes<kAvx512StereoShape.vectors, kAvx512StereoShape.skew>;
using Avx512Mono = Avx512MonoLanes<kAvx512MonoShape.vectors, kAvx512MonoShape.skew>;
static_assert(Avx512Stereo::kWidth == kAvx512StereoShape.width
              && Avx512Stereo::kChannels == kAvx512StereoShape.channels);
static_assert(Avx512Mono::kWidth == kAvx512MonoShape.width && Avx512Mono::kChannels == kAvx512MonoShape.channels);

} // namespace

OSTRELLINE_DEFINE_VECTOR_PATHS(Avx512, Avx512Ops, Avx512Stereo, Avx512Mono)

} // namespace ostrelline

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#endif

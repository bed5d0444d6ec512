// The wavefront on 2-wide double vectors: every x86-64 processor, and every
// x86 one the 32-bit build supports.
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

#include <emmintrin.h>

#include "vector_dither.h"
#include "wavefront.h"

namespace ostrelline {
namespace {

struct Sse2Ops {
    using V = __m128d;
    static constexpr int kWidth = 2;
    static V broadcast(double x) { return _mm_set1_pd(x); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V bitAnd(V a, V b) { return _mm_and_pd(a, b); }
    static V bitOr(V a, V b) { return _mm_or_pd(a, b); }
    static V equal(V a, V b) { return _mm_cmpeq_pd(a, b); }
    static V select(V mask, V yes, V no) { return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no)); }
    static V withinMagnitude(V v, V limit) { return _mm_cmple_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), v), limit); }
    static int laneBits(V mask) { return _mm_movemask_pd(mask); }
    static V belowMagnitude(V v, V limit) { return _mm_cmplt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), v), limit); }
    static V loadSamples(const double* p) { return _mm_loadu_pd(p); }
    static V loadSamples(const float* p)
    {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    // Lane k's level and slew from (and to) the pair at section[k].
    static void loadSections(SplitSection* const* section, V& level, V& slew)
    {
        const V first = _mm_loadu_pd(&section[0]->level), second = _mm_loadu_pd(&section[1]->level);
        level = _mm_unpacklo_pd(first, second);
        slew = _mm_unpackhi_pd(first, second);
    }
    static void storeSections(SplitSection* const* section, V level, V slew)
    {
        _mm_storeu_pd(&section[0]->level, _mm_unpacklo_pd(level, slew));
        _mm_storeu_pd(&section[1]->level, _mm_unpackhi_pd(level, slew));
    }
    static V within(V stages, double after, double upTo)
    {
        return _mm_and_pd(_mm_cmpgt_pd(stages, _mm_set1_pd(after)), _mm_cmple_pd(stages, _mm_set1_pd(upTo)));
    }
    static V roundToFloat(V v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    static void storeFloats(float* p, V v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v)); }
    // centredWord of two words: as signed numbers they are the words less
    // 2^31, one less than the centre.
    static V centredWords(const std::uint32_t* words)
    {
        const __m128i word = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(words));
        return _mm_add_pd(_mm_cvtepi32_pd(_mm_xor_si128(word, _mm_set1_epi32(INT32_MIN))), _mm_set1_pd(1.0));
    }
};

// kVectors vectors, one per stage, left channel in lane 0 and right in lane
// 1: the stages' outputs move on by whole vectors and no lane ever moves.
template <int kVectorCount, int kSkewSteps = 1>
struct Sse2StereoLanes : Sse2Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kSkew = kSkewSteps;
    static constexpr int kChannels = 2;
    static constexpr int kStages = kVectors;
    static constexpr int channelOf(int lane) { return lane; }
    static constexpr int stageOf(int j, int) { return j; }
    static V activeLanes(int j, double after, double upTo) { return within(_mm_set1_pd(j), after, upTo); }
    static V insertInput(V, const double* x) { return _mm_set_pd(x[1], x[0]); }
    static void extractOutput(V last, double* y)
    {
        y[0] = _mm_cvtsd_f64(last);
        y[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last));
    }
};

// kVectors vectors, vector j holding stages j and j + kVectors.
template <int kVectorCount, int kSkewSteps = 1>
struct Sse2MonoLanes : Sse2Ops {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kSkew = kSkewSteps;
    static constexpr int kChannels = 1;
    static constexpr int kStages = 2 * kVectors;
    static constexpr int channelOf(int) { return 0; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * lane; }
    static V activeLanes(int j, double after, double upTo) { return within(_mm_set_pd(j + kVectors, j), after, upTo); }
    static V insertInput(V last, const double* x) { return _mm_unpacklo_pd(_mm_set_sd(x[0]), last); }
    static void extractOutput(V last, double* y) { y[0] = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last)); }
};

// The layouts the entry points run (vector_paths.h).
using Sse2Stereo = Sse2StereoLanes<kSse2StereoShape.vectors, kSse2StereoShape.skew>;
using Sse2Mono = Sse2MonoLanes<kSse2MonoShape.vectors, kSse2MonoShape.skew>;
static_assert(Sse2Stereo::kWidth == kSse2StereoShape.width && Sse2Stereo::kChannels == kSse2StereoShape.channels);
static_assert(Sse2Mono::kWidth == kSse2MonoShape.width && Sse2Mono::kChannels == kSse2MonoShape.channels);

} // namespace

OSTRELLINE_DEFINE_VECTOR_PATHS(Sse2, Sse2Ops, Sse2Stereo, Sse2Mono)

} // namespace ostrelline

#endif

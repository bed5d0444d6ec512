// The wavefront on 2-wide double vectors of 64-bit ARM's Advanced SIMD,
// which every aarch64 processor has. Products and sums stay separate
// instructions (vmulq, then vaddq): a fused multiply-add rounds once where
// the plain loops round twice, and -ffp-contract=off keeps the compiler from
// fusing them itself.
#include "vector_paths.h"

#if defined(OSTRELLINE_NEON)

#include "engine/cascade.h"
#include "engine/coefficients.h"
#include "engine/mono.h"
#include "engine/noise.h"
#include "engine/stereo.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <arm_neon.h>

#include "vector_dither.h"
#include "wavefront.h"

namespace ostrelline {
namespace {

struct NeonOps {
    using V = float64x2_t;
    static constexpr int kWidth = 2;
    static V bits(uint64x2_t mask) { return vreinterpretq_f64_u64(mask); }
    static uint64x2_t mask(V v) { return vreinterpretq_u64_f64(v); }
    static V broadcast(double x) { return vdupq_n_f64(x); }
    static V load(const double* p) { return vld1q_f64(p); }
    static void store(double* p, V v) { vst1q_f64(p, v); }
    static V add(V a, V b) { return vaddq_f64(a, b); }
    static V sub(V a, V b) { return vsubq_f64(a, b); }
    static V mul(V a, V b) { return vmulq_f64(a, b); }
    static V bitAnd(V a, V b) { return bits(vandq_u64(mask(a), mask(b))); }
    static V bitOr(V a, V b) { return bits(vorrq_u64(mask(a), mask(b))); }
    static V equal(V a, V b) { return bits(vceqq_f64(a, b)); }
    static V select(V m, V yes, V no) { return vbslq_f64(mask(m), yes, no); }
    static V withinMagnitude(V v, V limit) { return bits(vcleq_f64(vabsq_f64(v), limit)); }
    static int laneBits(V m)
    {
        const uint64x2_t signs = vshrq_n_u64(mask(m), 63);
        return static_cast<int>(vgetq_lane_u64(signs, 0) | (vgetq_lane_u64(signs, 1) << 1));
    }
    static V belowMagnitude(V v, V limit) { return bits(vcltq_f64(vabsq_f64(v), limit)); }
    static V loadSamples(const double* p) { return vld1q_f64(p); }
    static V loadSamples(const float* p) { return vcvt_f64_f32(vld1_f32(p)); }
    // Lane k's level and slew from (and to) the pair at section[k].
    static void loadSections(SplitSection* const* section, V& level, V& slew)
    {
        const V first = vld1q_f64(&section[0]->level), second = vld1q_f64(&section[1]->level);
        level = vzip1q_f64(first, second);
        slew = vzip2q_f64(first, second);
    }
    static void storeSections(SplitSection* const* section, V level, V slew)
    {
        vst1q_f64(&section[0]->level, vzip1q_f64(level, slew));
        vst1q_f64(&section[1]->level, vzip2q_f64(level, slew));
    }
    static V within(V stages, double after, double upTo)
    {
        return bits(vandq_u64(vcgtq_f64(stages, vdupq_n_f64(after)), vcleq_f64(stages, vdupq_n_f64(upTo))));
    }
    static V roundToFloat(V v) { return vcvt_f64_f32(vcvt_f32_f64(v)); }
    static void storeFloats(float* p, V v) { vst1_f32(p, vcvt_f32_f64(v)); }
    // centredWord of two words: each word is exact in double, less the
    // centre, as the scalar form does it.
    static V centredWords(const std::uint32_t* words)
    {
        return vsubq_f64(vcvtq_f64_u64(vmovl_u32(vld1_u32(words))), vdupq_n_f64(kDitherCentre));
    }
};

// kVectors vectors, one per stage, left channel in lane 0 and right in lane
// 1: the stages' outputs move on by whole vectors and no lane ever moves.
template <int kVectorCount, int kSkewSteps = 1>
struct NeonStereoLanes : NeonOps {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kSkew = kSkewSteps;
    static constexpr int kChannels = 2;
    static constexpr int kStages = kVectors;
    static constexpr int channelOf(int lane) { return lane; }
    static constexpr int stageOf(int j, int) { return j; }
    static V activeLanes(int j, double after, double upTo) { return within(vdupq_n_f64(j), after, upTo); }
    static V insertInput(V, const double* x) { return vld1q_f64(x); }
    static void extractOutput(V last, double* y) { vst1q_f64(y, last); }
};

// kVectors vectors, vector j holding stages j and j + kVectors.
template <int kVectorCount, int kSkewSteps = 1>
struct NeonMonoLanes : NeonOps {
    static constexpr int kVectors = kVectorCount;
    static constexpr int kSkew = kSkewSteps;
    static constexpr int kChannels = 1;
    static constexpr int kStages = 2 * kVectors;
    static constexpr int channelOf(int) { return 0; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * lane; }
    static V activeLanes(int j, double after, double upTo)
    {
        const double stages[2] = {static_cast<double>(j), static_cast<double>(j + kVectors)};
        return within(vld1q_f64(stages), after, upTo);
    }
    static V insertInput(V last, const double* x) { return vzip1q_f64(vdupq_n_f64(x[0]), last); }
    static void extractOutput(V last, double* y) { y[0] = vgetq_lane_f64(last, 1); }
};

// The layouts the entry points run (vector_paths.h).
using NeonStereo = NeonStereoLanes<kNeonStereoShape.vectors, kNeonStereoShape.skew>;
using NeonMono = NeonMonoLanes<kNeonMonoShape.vectors, kNeonMonoShape.skew>;
static_assert(NeonStereo::kWidth == kNeonStereoShape.width && NeonStereo::kChannels == kNeonStereoShape.channels);
static_assert(NeonMono::kWidth == kNeonMonoShape.width && NeonMono::kChannels == kNeonMonoShape.channels);

} // namespace

OSTRELLINE_DEFINE_VECTOR_PATHS(Neon, NeonOps, NeonStereo, NeonMono)

} // namespace ostrelline

#endif

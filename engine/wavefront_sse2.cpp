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

    // y + exactDitherAmount(word, roundedFloatExponent(y)), rounded to float,
    // two frames at a time; every operation is the scalar one, lane by lane.
    static void ditherToFloat(const double* y, const std::uint32_t* words, float* out, std::int64_t frames)
    {
        std::int64_t i = 0;
        for (; i + 2 <= frames; i += 2) {
            const V value = _mm_loadu_pd(y + i);
            const __m128i exponent = roundedFloatExponents(_mm_castps_si128(_mm_cvtpd_ps(value)));
            const __m128i biasedPower = _mm_add_epi32(exponent, _mm_set1_epi32(kDitherExponentOffset + 1023)); // positive
            const __m128i powerBits = _mm_slli_epi64(_mm_unpacklo_epi32(biasedPower, _mm_setzero_si128()), 52);
            const __m128i word = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(words + i));
            // The word as a double, exactly: as a signed number offset by 2^31, then moved back.
            const V wordValue = _mm_add_pd(_mm_cvtepi32_pd(_mm_xor_si128(word, _mm_set1_epi32(INT32_MIN))),
                                           _mm_set1_pd(2147483648.0));
            const V noise = _mm_mul_pd(_mm_sub_pd(wordValue, _mm_set1_pd(kDitherCentre)), _mm_set1_pd(kDitherScale));
            const V amount = _mm_mul_pd(_mm_castsi128_pd(powerBits), noise);
            _mm_storel_pi(reinterpret_cast<__m64*>(out + i), _mm_cvtpd_ps(_mm_add_pd(value, amount)));
        }
        ditherToFloatFrom(i, y, words, out, frames);
    }

    static void ditherFactors(const double* y, const std::uint32_t* words, double* power, double* centred,
                              std::int64_t frames)
    {
        std::int64_t i = 0;
        for (; i + 2 <= frames; i += 2) {
            const __m128i exponent = roundedFloatExponents(_mm_castps_si128(_mm_cvtpd_ps(_mm_loadu_pd(y + i))));
            const __m128i biasedPower = _mm_add_epi32(exponent, _mm_set1_epi32(kDitherExponentOffset + 1023)); // positive
            _mm_storeu_pd(power + i, _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(biasedPower, _mm_setzero_si128()), 52)));
            const __m128i word = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(words + i));
            const V wordValue = _mm_add_pd(_mm_cvtepi32_pd(_mm_xor_si128(word, _mm_set1_epi32(INT32_MIN))),
                                           _mm_set1_pd(2147483648.0));
            _mm_storeu_pd(centred + i, _mm_sub_pd(wordValue, _mm_set1_pd(kDitherCentre)));
        }
        ditherFactorsFrom(i, y, words, power, centred, frames);
    }

    // roundedFloatExponent of four floats given as bit patterns.
    static __m128i roundedFloatExponents(__m128i bits)
    {
        const __m128i biased = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
        const __m128i mantissa = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF));
        const __m128i normal = _mm_sub_epi32(biased, _mm_set1_epi32(126));
        // A subnormal float is mantissa * 2^-149; the mantissa's width is the
        // biased exponent of the mantissa converted to float (exact) less 126.
        const __m128i width = _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(mantissa)), 23), _mm_set1_epi32(126));
        const __m128i subnormal = _mm_sub_epi32(width, _mm_set1_epi32(149));
        const __m128i zeroField = _mm_cmpeq_epi32(biased, _mm_setzero_si128());
        const __m128i fullField = _mm_cmpeq_epi32(biased, _mm_set1_epi32(0xFF));
        const __m128i zero = _mm_and_si128(zeroField, _mm_cmpeq_epi32(mantissa, _mm_setzero_si128()));
        const __m128i exponent = _mm_or_si128(_mm_and_si128(zeroField, subnormal), _mm_andnot_si128(zeroField, normal));
        return _mm_andnot_si128(_mm_or_si128(zero, fullField), exponent);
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
    static V enter(V, const double* x) { return _mm_set_pd(x[1], x[0]); }
    static void leave(V last, double* y)
    {
        y[0] = _mm_cvtsd_f64(last);
        y[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last));
    }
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
    static V enter(V last, const double* x) { return _mm_unpacklo_pd(_mm_set_sd(x[0]), last); }
    static void leave(V last, double* y) { y[0] = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last)); }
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

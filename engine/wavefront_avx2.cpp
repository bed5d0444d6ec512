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

    // y + exactDitherAmount(word, roundedFloatExponent(y)), rounded to float,
    // four frames at a time; every operation is the scalar one, lane by lane.
    static void ditherToFloat(const double* y, const std::uint32_t* words, float* out, std::int64_t frames)
    {
        std::int64_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            const V value = _mm256_loadu_pd(y + i);
            const __m128i exponent = roundedFloatExponents(_mm_castps_si128(_mm256_cvtpd_ps(value)));
            const __m256i powerBits =
                _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_add_epi32(exponent, _mm_set1_epi32(kDitherExponentOffset + 1023))), 52);
            const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
            // The word as a double, exactly: as a signed number offset by 2^31, then moved back.
            const V wordValue = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(word, _mm_set1_epi32(INT32_MIN))),
                                              _mm256_set1_pd(2147483648.0));
            const V noise = _mm256_mul_pd(_mm256_sub_pd(wordValue, _mm256_set1_pd(kDitherCentre)), _mm256_set1_pd(kDitherScale));
            const V amount = _mm256_mul_pd(_mm256_castsi256_pd(powerBits), noise);
            _mm_storeu_ps(out + i, _mm256_cvtpd_ps(_mm256_add_pd(value, amount)));
        }
        ditherToFloatFrom(i, y, words, out, frames);
    }

    static void ditherFactors(const double* y, const std::uint32_t* words, double* power, double* centred,
                              std::int64_t frames)
    {
        std::int64_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            const __m128i exponent = roundedFloatExponents(_mm_castps_si128(_mm256_cvtpd_ps(_mm256_loadu_pd(y + i))));
            const __m256i powerBits =
                _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_add_epi32(exponent, _mm_set1_epi32(kDitherExponentOffset + 1023))), 52);
            _mm256_storeu_pd(power + i, _mm256_castsi256_pd(powerBits));
            const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
            const V wordValue = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(word, _mm_set1_epi32(INT32_MIN))),
                                              _mm256_set1_pd(2147483648.0));
            _mm256_storeu_pd(centred + i, _mm256_sub_pd(wordValue, _mm256_set1_pd(kDitherCentre)));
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
        const __m128i exponent = _mm_blendv_epi8(normal, subnormal, zeroField);
        return _mm_andnot_si128(_mm_or_si128(zero, fullField), exponent);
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
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_set_pd(x[1], x[0])), _mm256_castpd256_pd128(last), 1);
    }
    static void leave(V last, double* y)
    {
        const __m128d high = _mm256_extractf128_pd(last, 1);
        y[0] = _mm_cvtsd_f64(high);
        y[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    }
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
        return _mm256_blend_pd(moved, _mm256_castpd128_pd256(_mm_set_sd(x[0])), 0x1);
    }
    static void leave(V last, double* y)
    {
        const __m128d high = _mm256_extractf128_pd(last, 1);
        y[0] = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    }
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

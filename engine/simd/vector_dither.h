// The float loops' dither on whole vectors of frames, for any lane layout's
// operations (Ops): every lane performs the scalar operations of noise.h and
// mono.h in their order, so every result is theirs.
//
// The exponent needs no integer work: y rounded to float and widened back is
// a normal double (even for a subnormal float) whose exponent field alone,
// masked out, is 2^(e - 1) for the e that floatExponent reports; times
// ditherPower(1) that is ditherPower(e). Zero masks to 0 and infinities and
// NaN to infinity; those lanes take ditherPower(0).
//
// Included, like wavefront.h, only by the per-instruction-set sources after
// the pragma that selects their instruction set, inside their unnamed
// namespace's reach: each instantiation is compiled for its own set.
#pragma once

#include "engine/mono.h"
#include "engine/noise.h"

#include <cstdint>
#include <limits>

#if defined(__GNUC__)
#define OSTRELLINE_INLINE inline __attribute__((always_inline))
#else
#define OSTRELLINE_INLINE inline
#endif

namespace ostrelline {
namespace {

// A constructor written out, not an implicit one: only functions written in
// the per-instruction-set sources take their pragma's instruction set.
template <class Ops>
struct DitherConstants {
    using V = typename Ops::V;
    V exponentField; // infinity: its bits are exactly the exponent field's
    V zero;
    V fieldToPower;
    V powerOfZero;
    V scale;

    DitherConstants()
        : exponentField(Ops::broadcast(std::numeric_limits<double>::infinity())), zero(Ops::broadcast(0.0)),
          fieldToPower(Ops::broadcast(ditherPower(1))), powerOfZero(Ops::broadcast(ditherPower(0))),
          scale(Ops::broadcast(kDitherScale))
    {}
};

// ditherPower(floatExponent(y)), lane by lane.
template <class Ops>
OSTRELLINE_INLINE typename Ops::V ditherPowers(const DitherConstants<Ops>& k, typename Ops::V y)
{
    using V = typename Ops::V;
    const V field = Ops::bitAnd(Ops::roundToFloat(y), k.exponentField);
    const auto special = Ops::bitOr(Ops::equal(field, k.zero), Ops::equal(field, k.exponentField));
    return Ops::select(special, k.powerOfZero, Ops::mul(field, k.fieldToPower));
}

// y + ditherAmount(word, floatExponent(y)), rounded to float, the word being
// the frame's after its step (on the right, after the separation rule).
template <class Ops>
OSTRELLINE_INLINE void ditherToFloat(const double* y, const std::uint32_t* words, float* out, std::int64_t frames)
{
    const DitherConstants<Ops> k;
    std::int64_t i = 0;
    for (; i + Ops::kWidth <= frames; i += Ops::kWidth) {
        const typename Ops::V value = Ops::load(y + i);
        const typename Ops::V noise = Ops::mul(Ops::centredWords(words + i), k.scale);
        Ops::storeFloats(out + i, Ops::add(value, Ops::mul(ditherPowers(k, value), noise)));
    }
    for (; i < frames; ++i)
        out[i] = static_cast<float>(y[i] + ditherAmount(words[i], floatExponent(y[i])));
}

// The two factors of extendedDitherSum that need no extended precision:
// ditherPower(floatExponent(y)) and centredWord(word).
template <class Ops>
OSTRELLINE_INLINE void ditherFactors(const double* y, const std::uint32_t* words, double* power, double* centred,
                                     std::int64_t frames)
{
    const DitherConstants<Ops> k;
    std::int64_t i = 0;
    for (; i + Ops::kWidth <= frames; i += Ops::kWidth) {
        Ops::store(power + i, ditherPowers(k, Ops::load(y + i)));
        Ops::store(centred + i, Ops::centredWords(words + i));
    }
    for (; i < frames; ++i) {
        power[i] = ditherPower(floatExponent(y[i]));
        centred[i] = centredWord(words[i]);
    }
}

} // namespace
} // namespace ostrelline

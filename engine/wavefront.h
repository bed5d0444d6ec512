// The cascade as a skewed wavefront across SIMD lanes.
//
// Run one sample at a time, the eight stages form a chain of dependent
// operations (about 30 cycles of latency per stage) and the processor waits.
// But stage s only needs stage s-1's output for the same sample and its own
// memories from the previous sample, so at step t stage s can work on sample
// t - s: the stages (of both channels, in the stereo loops) are then
// independent and fill SIMD lanes. Each lane performs exactly the operations
// of runSection and runStage in their order, so every result is the one the
// plain loop computes. The first and last steps of a run have lanes with no
// sample of the block to work on; those lanes compute, and their memories are
// left as they were.
//
// A lane layout (the Lanes parameter) covers kStages consecutive stages in
// kVectors vectors. Vector j holds stage j of the group in its first lanes and
// the stages kVectors further on in its later lanes, so a stage's output
// becomes the next stage's input by moving whole vectors from j to j + 1; only
// the last vector's lanes move up by one stage into vector 0, with the new
// input entering its first lanes, and the last vector's last lanes are the
// group's output. When one group does not hold all eight stages (registers run
// out before lanes do), the groups run one after the other over a chunk of
// frames, each a wavefront of its own, passing the chunk through a buffer.
//
// Included only by the per-instruction-set sources, after the pragma that
// selects their instruction set and after every header used here; everything
// lives in an unnamed namespace so that no template compiled for one
// instruction set can stand in for another's at link time.
#pragma once

#include "cascade.h"
#include "coefficients.h"
#include "exact_bits.h"
#include "exact_dither.h"
#include "noise.h"
#include "stereo.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__GNUC__)
#define OSTRELLINE_INLINE inline __attribute__((always_inline))
#else
#define OSTRELLINE_INLINE inline
#endif

namespace ostrelline {
namespace {

// Frames per chunk when the stages run in several groups: the buffer between
// groups lives on the stack, and each group's wavefront fills and drains once
// per chunk.
constexpr std::int64_t kChunkFrames = 256;

template <class Lanes>
struct LaneCoefficients {
    using V = typename Lanes::V;
    V coeff[3];
    V oneMinusCoeff[3]; // the same 1.0 - K that runSection forms from K every time
    V gainHigh, gainHMid, gainLMid, gainBass;
    V half;

    explicit LaneCoefficients(const EqCoefficients& c)
    {
        const double k[3] = {c.coeffUpper, c.coeffMiddle, c.coeffLower};
        for (int split = 0; split < 3; ++split) {
            coeff[split] = Lanes::broadcast(k[split]);
            oneMinusCoeff[split] = Lanes::broadcast(1.0 - k[split]);
        }
        gainHigh = Lanes::broadcast(c.gainHigh);
        gainHMid = Lanes::broadcast(c.gainHMid);
        gainLMid = Lanes::broadcast(c.gainLMid);
        gainBass = Lanes::broadcast(c.gainBass);
        half = Lanes::broadcast(0.5);
    }
};

// The memories of one group of stages, in lane order.
template <class Lanes>
struct LaneMemories {
    using V = typename Lanes::V;
    V level[3][Lanes::kVectors]; // upper, middle, lower split
    V slew[3][Lanes::kVectors];
};

OSTRELLINE_INLINE SplitSection* bankOf(ChannelState& state, int split)
{
    return split == 0 ? state.upper : split == 1 ? state.middle : state.lower;
}

template <class Lanes>
void gatherMemories(LaneMemories<Lanes>& m, ChannelState* const* channels, int firstStage)
{
    for (int split = 0; split < 3; ++split) {
        for (int j = 0; j < Lanes::kVectors; ++j) {
            double level[Lanes::kWidth], slew[Lanes::kWidth];
            for (int lane = 0; lane < Lanes::kWidth; ++lane) {
                const SplitSection& section =
                    bankOf(*channels[Lanes::channelOf(lane)], split)[firstStage + Lanes::stageOf(j, lane)];
                level[lane] = section.level;
                slew[lane] = section.slew;
            }
            m.level[split][j] = Lanes::load(level);
            m.slew[split][j] = Lanes::load(slew);
        }
    }
}

template <class Lanes>
void scatterMemories(const LaneMemories<Lanes>& m, ChannelState* const* channels, int firstStage)
{
    for (int split = 0; split < 3; ++split) {
        for (int j = 0; j < Lanes::kVectors; ++j) {
            double level[Lanes::kWidth], slew[Lanes::kWidth];
            Lanes::store(level, m.level[split][j]);
            Lanes::store(slew, m.slew[split][j]);
            for (int lane = 0; lane < Lanes::kWidth; ++lane) {
                SplitSection& section =
                    bankOf(*channels[Lanes::channelOf(lane)], split)[firstStage + Lanes::stageOf(j, lane)];
                section.level = level[lane];
                section.slew = slew[lane];
            }
        }
    }
}

// runSection, lane by lane. Both new values come from the old level and slew.
template <class Lanes, bool kMasked>
OSTRELLINE_INLINE typename Lanes::V runLaneSection(typename Lanes::V& level, typename Lanes::V& slew,
                                                   typename Lanes::V k, typename Lanes::V oneMinusK,
                                                   typename Lanes::V half, typename Lanes::V in,
                                                   typename Lanes::V active)
{
    using L = Lanes;
    const typename L::V a = level;
    const typename L::V b = slew;
    const typename L::V newSlew = L::mul(L::mul(L::add(L::sub(in, a), b), k), half);
    const typename L::V newLevel = L::add(L::mul(L::add(b, a), oneMinusK), L::mul(k, in));
    if (kMasked) {
        slew = L::select(active, newSlew, b);
        level = L::select(active, newLevel, a);
    } else {
        slew = newSlew;
        level = newLevel;
    }
    return newLevel;
}

// runStage for the stages of vector j.
template <class Lanes, bool kMasked>
OSTRELLINE_INLINE typename Lanes::V runLaneStage(LaneMemories<Lanes>& m, const LaneCoefficients<Lanes>& c, int j,
                                                 typename Lanes::V x, typename Lanes::V active)
{
    using L = Lanes;
    using V = typename L::V;
    const V l1 = runLaneSection<L, kMasked>(m.level[0][j], m.slew[0][j], c.coeff[0], c.oneMinusCoeff[0], c.half, x, active);
    const V hi = L::sub(x, l1);
    const V l2 = runLaneSection<L, kMasked>(m.level[1][j], m.slew[1][j], c.coeff[1], c.oneMinusCoeff[1], c.half, l1, active);
    const V m1 = L::sub(l1, l2);
    const V l3 = runLaneSection<L, kMasked>(m.level[2][j], m.slew[2][j], c.coeff[2], c.oneMinusCoeff[2], c.half, l2, active);
    const V m2 = L::sub(l2, l3);
    return L::add(L::add(L::add(L::mul(hi, c.gainHigh), L::mul(c.gainHMid, m1)), L::mul(c.gainLMid, m2)),
                  L::mul(c.gainBass, l3));
}

// One step of a group's wavefront: stage g of the group works on frame t - g.
// The source gives frame t's input values (one per channel), the sink takes
// the group's output of frame t - (kStages - 1). In masked steps some stages
// have no frame of the block: 0 <= t - g < frames fails for them.
template <class Lanes, bool kMasked, class Source, class Sink>
OSTRELLINE_INLINE void groupStep(LaneMemories<Lanes>& m, typename Lanes::V (&input)[Lanes::kVectors],
                                 const LaneCoefficients<Lanes>& c, std::int64_t t, std::int64_t frames,
                                 Source& source, Sink& sink)
{
    using V = typename Lanes::V;
    constexpr int n = Lanes::kVectors;
    constexpr int depth = Lanes::kStages - 1;
    double x[Lanes::kChannels] = {};
    if (!kMasked || t < frames)
        source.get(t, x);
    input[0] = Lanes::enter(input[0], x);
    V out[n];
    for (int j = 0; j < n; ++j) {
        const V active = kMasked ? Lanes::stagesWithin(j, static_cast<double>(t - frames), static_cast<double>(t)) : V{};
        out[j] = runLaneStage<Lanes, kMasked>(m, c, j, input[j], active);
    }
    // input[0] keeps the last vector's outputs until Lanes::enter moves them up.
    input[0] = out[n - 1];
    for (int j = n - 1; j > 0; --j)
        input[j] = out[j - 1];
    if (!kMasked || t >= depth) {
        double y[Lanes::kChannels];
        Lanes::leave(out[n - 1], y);
        sink.put(t - depth, y);
    }
}

template <class Lanes, class Source, class Sink>
OSTRELLINE_INLINE void runGroup(LaneMemories<Lanes>& memories, const LaneCoefficients<Lanes>& c,
                                std::int64_t frames, Source& source, Sink& sink)
{
    using V = typename Lanes::V;
    constexpr std::int64_t depth = Lanes::kStages - 1;
    LaneMemories<Lanes> m = memories;
    V input[Lanes::kVectors];
    for (V& v : input)
        v = Lanes::broadcast(0.0);
    const std::int64_t fullFrom = depth < frames ? depth : frames;
    std::int64_t t = 0;
    for (; t < fullFrom; ++t)
        groupStep<Lanes, true>(m, input, c, t, frames, source, sink);
    for (; t < frames; ++t)
        groupStep<Lanes, false>(m, input, c, t, frames, source, sink);
    for (; t < frames + depth; ++t)
        groupStep<Lanes, true>(m, input, c, t, frames, source, sink);
    memories = m;
}

// Between groups: frame i's values at chunk[i * channels].
template <int kChannels>
struct ChunkBuffer {
    double value[kChunkFrames * kChannels];
    OSTRELLINE_INLINE void get(std::int64_t t, double* x) const
    {
        for (int ch = 0; ch < kChannels; ++ch)
            x[ch] = value[t * kChannels + ch];
    }
    OSTRELLINE_INLINE void put(std::int64_t i, const double* y)
    {
        for (int ch = 0; ch < kChannels; ++ch)
            value[i * kChannels + ch] = y[ch];
    }
};

// The words of one chunk's frames, each after its frame's step(s): the dither
// of a frame leaves the last group well after the frame entered the first.
struct ChunkWords {
    std::uint32_t word[kChunkFrames];
};

// The stereo loops' entry: guard both inputs with the words as they stand,
// then step left, step right, separate.
template <class Sample>
struct StereoEntry {
    const Sample* inLeft;
    const Sample* inRight;
    std::uint32_t& left;
    std::uint32_t& right;
    ChunkWords& leftWords;
    ChunkWords& rightWords;

    OSTRELLINE_INLINE void get(std::int64_t t, double* x)
    {
        x[0] = guardDenormal(static_cast<double>(inLeft[t]), left);
        x[1] = guardDenormal(static_cast<double>(inRight[t]), right);
        stepNoise(left);
        stepNoise(right);
        separateNoise(left, right);
        leftWords.word[t] = left;
        rightWords.word[t] = right;
    }
};

// The stereo loops' exit: the float loop dithers, the double loop writes the
// cascade's results as they are.
template <class Sample>
struct StereoExit {
    Sample* outLeft;
    Sample* outRight;
    const ChunkWords& leftWords;
    const ChunkWords& rightWords;

    OSTRELLINE_INLINE void put(std::int64_t i, const double* y)
    {
        if constexpr (std::is_same_v<Sample, float>) {
            // The exponent comes from the output before dithering, the word
            // after this frame's step (on the right, after the separation rule).
            const int exponentLeft = roundedFloatExponent(y[0]);
            const double l = y[0] + exactDitherAmount(leftWords.word[i], exponentLeft);
            const int exponentRight = roundedFloatExponent(y[1]);
            const double r = y[1] + exactDitherAmount(rightWords.word[i], exponentRight);
            outLeft[i] = static_cast<float>(l);
            outRight[i] = static_cast<float>(r);
        } else {
            outLeft[i] = y[0];
            outRight[i] = y[1];
        }
    }
};

// The Audio Unit kernel's entry and exit: one channel, its own word, a
// stride, and the extended-precision dither.
struct MonoEntry {
    const float* source;
    std::size_t stride;
    std::uint32_t& noise;
    ChunkWords& words;

    OSTRELLINE_INLINE void get(std::int64_t t, double* x)
    {
        x[0] = guardDenormal(static_cast<double>(source[static_cast<std::size_t>(t) * stride]), noise);
        stepNoise(noise);
        words.word[t] = noise;
    }
};

struct MonoExit {
    float* destination;
    std::size_t stride;
    const ChunkWords& words;

    OSTRELLINE_INLINE void put(std::int64_t i, const double* y)
    {
        const int exponent = roundedFloatExponent(y[0]);
        destination[static_cast<std::size_t>(i) * stride] = exactDitherExtendedToFloat(y[0], words.word[i], exponent);
    }
};

// All eight stages over one chunk: entry -> group 0 -> ... -> exit.
template <class Lanes, class Entry, class Exit>
OSTRELLINE_INLINE void runChunk(LaneMemories<Lanes> (&memories)[kStageCount / Lanes::kStages],
                                const LaneCoefficients<Lanes>& c, std::int64_t frames, Entry& entry, Exit& exit)
{
    constexpr int groups = kStageCount / Lanes::kStages;
    if constexpr (groups == 1) {
        runGroup(memories[0], c, frames, entry, exit);
    } else {
        ChunkBuffer<Lanes::kChannels> buffer;
        runGroup(memories[0], c, frames, entry, buffer);
        for (int g = 1; g < groups - 1; ++g)
            runGroup(memories[g], c, frames, buffer, buffer);
        runGroup(memories[groups - 1], c, frames, buffer, exit);
    }
}

template <class Lanes>
struct BlockMemories {
    static constexpr int kGroups = kStageCount / Lanes::kStages;
    static_assert(kGroups * Lanes::kStages == kStageCount, "the groups cover the eight stages");
    LaneMemories<Lanes> group[kGroups];

    void gather(ChannelState* const* channels)
    {
        for (int g = 0; g < kGroups; ++g)
            gatherMemories(group[g], channels, g * Lanes::kStages);
    }
    void scatter(ChannelState* const* channels) const
    {
        for (int g = 0; g < kGroups; ++g)
            scatterMemories(group[g], channels, g * Lanes::kStages);
    }
};

template <class Lanes, class Sample>
void runStereoWavefront(StereoState& state, const EqCoefficients& coefficients, const Sample* inLeft,
                        const Sample* inRight, Sample* outLeft, Sample* outRight, std::int32_t frames)
{
    static_assert(Lanes::kChannels == 2, "a stereo layout");
    if (frames <= 0)
        return;
    ChannelState* const channels[2] = {&state.left, &state.right};
    const LaneCoefficients<Lanes> c(coefficients);
    BlockMemories<Lanes> memories;
    memories.gather(channels);
    std::uint32_t left = state.left.noise;
    std::uint32_t right = state.right.noise;
    ChunkWords leftWords, rightWords;
    for (std::int64_t start = 0; start < frames; start += kChunkFrames) {
        const std::int64_t n = frames - start < kChunkFrames ? frames - start : kChunkFrames;
        StereoEntry<Sample> entry{inLeft + start, inRight + start, left, right, leftWords, rightWords};
        StereoExit<Sample> exit{outLeft + start, outRight + start, leftWords, rightWords};
        runChunk(memories.group, c, n, entry, exit);
    }
    memories.scatter(channels);
    state.left.noise = left;
    state.right.noise = right;
    recoverNonFinite(state.left);
    recoverNonFinite(state.right);
}

template <class Lanes>
void runMonoWavefront(ChannelState& state, const EqCoefficients& coefficients, const float* source,
                      float* destination, std::uint32_t frames, std::uint32_t stride)
{
    static_assert(Lanes::kChannels == 1, "a one-channel layout");
    if (frames == 0)
        return;
    ChannelState* const channels[1] = {&state};
    const LaneCoefficients<Lanes> c(coefficients);
    BlockMemories<Lanes> memories;
    memories.gather(channels);
    std::uint32_t noise = state.noise;
    ChunkWords words;
    const std::int64_t total = frames;
    for (std::int64_t start = 0; start < total; start += kChunkFrames) {
        const std::int64_t n = total - start < kChunkFrames ? total - start : kChunkFrames;
        const std::size_t offset = static_cast<std::size_t>(start) * stride;
        MonoEntry entry{source + offset, stride, noise, words};
        MonoExit exit{destination + offset, stride, words};
        runChunk(memories.group, c, n, entry, exit);
    }
    memories.scatter(channels);
    state.noise = noise;
    recoverNonFinite(state);
}

} // namespace
} // namespace ostrelline

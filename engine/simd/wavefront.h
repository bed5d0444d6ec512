// The cascade as a skewed wavefront across SIMD lanes.
//
// Run one sample at a time, the eight stages form a chain of dependent
// operations (about 30 cycles of latency per stage) and the processor waits.
// But stage s only needs stage s-1's output for the same sample and its own
// memories from the previous sample, so at step t stage s can work on sample
// t - s: the stages (of both channels, in the stereo loops) are then
// independent and fill SIMD lanes. Then each step still waits for the whole
// of the step before it (a stage's input is the previous stage's output of
// the step before); with a skew of two steps (stage s on sample t - 2s) a
// stage's input was made two steps earlier, and consecutive steps overlap,
// at the price of a longer fill and drain. Each lane performs exactly the
// operations of runSection and runStage in their order, so every result is
// the one the plain loop computes. The first and last steps of a run have
// lanes with no sample of the block to work on; those lanes compute on
// whatever they hold, and each stage's memories are put back as the block
// found them just before its first sample, and kept as its last sample left
// them: a handful of blends per stage and block, rather than masking every
// memory in every step of the fill and the drain.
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
// Comparisons answer in the set's own kind of mask (a vector of lane masks,
// or a mask register), which only its selects, its logic and laneBits take.
//
// Included by the per-instruction-set sources, after the pragma that
// selects their instruction set and after every header of the plain core
// (whose inline functions must not be compiled for a wider set); everything
// lives in an unnamed namespace so that no template compiled for one
// instruction set can stand in for another's at link time. The benchmark
// includes it too, to count the operations of each layout (bench/path_model.h).
#pragma once

#include "engine/cascade.h"
#include "engine/coefficients.h"
#include "engine/mono.h"
#include "engine/noise.h"
#include "engine/stereo.h"
#include "vector_dither.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ostrelline {
namespace {

// Frames per chunk when the stages run in several groups: the buffer between
// groups lives on the stack, and each group's wavefront fills and drains once
// per chunk.
constexpr std::int64_t kChunkFrames = 512;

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

// One value per vector of a group. Every operation below is applied to all
// the group's vectors before the next one starts, so the processor's window
// always holds independent work from every vector rather than one vector's
// long chain after another's.
template <class Lanes>
struct StageVectors {
    typename Lanes::V v[Lanes::kVectors];
};

template <class Lanes, class Operation>
OSTRELLINE_INLINE StageVectors<Lanes> eachVector(Operation operation)
{
    StageVectors<Lanes> r;
#pragma GCC unroll 8
    for (int j = 0; j < Lanes::kVectors; ++j)
        r.v[j] = operation(j);
    return r;
}

template <class Lanes>
OSTRELLINE_INLINE StageVectors<Lanes> add(const StageVectors<Lanes>& a, const StageVectors<Lanes>& b)
{
    return eachVector<Lanes>([&](int j) { return Lanes::add(a.v[j], b.v[j]); });
}

template <class Lanes>
OSTRELLINE_INLINE StageVectors<Lanes> sub(const StageVectors<Lanes>& a, const StageVectors<Lanes>& b)
{
    return eachVector<Lanes>([&](int j) { return Lanes::sub(a.v[j], b.v[j]); });
}

template <class Lanes>
OSTRELLINE_INLINE StageVectors<Lanes> mul(const StageVectors<Lanes>& a, typename Lanes::V b)
{
    return eachVector<Lanes>([&](int j) { return Lanes::mul(a.v[j], b); });
}

template <class Lanes>
OSTRELLINE_INLINE StageVectors<Lanes> mul(typename Lanes::V a, const StageVectors<Lanes>& b)
{
    return eachVector<Lanes>([&](int j) { return Lanes::mul(a, b.v[j]); });
}

// The memories of one group of stages, in lane order.
template <class Lanes>
struct LaneMemories {
    StageVectors<Lanes> level[3]; // upper, middle, lower split
    StageVectors<Lanes> slew[3];
};

OSTRELLINE_INLINE SplitSection* bankOf(ChannelState& state, int split)
{
    return split == 0 ? state.upper : split == 1 ? state.middle : state.lower;
}

// A section's level and slew lie side by side, so each lane's pair moves as
// one 128-bit value and the lanes' levels and slews are parted (or joined)
// in registers.
static_assert(sizeof(SplitSection) == 2 * sizeof(double) && offsetof(SplitSection, slew) == sizeof(double),
              "a section is its level and then its slew");

template <class Lanes>
OSTRELLINE_INLINE void laneSections(SplitSection* (&sections)[Lanes::kWidth], ChannelState* const* channels, int split,
                                    int stage0, int j)
{
    for (int lane = 0; lane < Lanes::kWidth; ++lane)
        sections[lane] = &bankOf(*channels[Lanes::channelOf(lane)], split)[stage0 + Lanes::stageOf(j, lane)];
}

template <class Lanes>
void gatherMemories(LaneMemories<Lanes>& m, ChannelState* const* channels, int firstStage)
{
    for (int split = 0; split < 3; ++split) {
        for (int j = 0; j < Lanes::kVectors; ++j) {
            SplitSection* sections[Lanes::kWidth];
            laneSections<Lanes>(sections, channels, split, firstStage, j);
            Lanes::loadSections(sections, m.level[split].v[j], m.slew[split].v[j]);
        }
    }
}

template <class Lanes>
void scatterMemories(const LaneMemories<Lanes>& m, ChannelState* const* channels, int firstStage)
{
    for (int split = 0; split < 3; ++split) {
        for (int j = 0; j < Lanes::kVectors; ++j) {
            SplitSection* sections[Lanes::kWidth];
            laneSections<Lanes>(sections, channels, split, firstStage, j);
            Lanes::storeSections(sections, m.level[split].v[j], m.slew[split].v[j]);
        }
    }
}

// runSection, lane by lane: both new values come from the old level and
// slew. The part of the new level that needs only those (the decay) is
// formed here, where it is used, not ahead of the stage's chain: the
// processor's window reaches the next step's decays anyway, and holding all
// three ahead kept six more vectors live, which spilled.
template <class Lanes>
OSTRELLINE_INLINE StageVectors<Lanes> runLaneSection(LaneMemories<Lanes>& m, const LaneCoefficients<Lanes>& c,
                                                     int split, const StageVectors<Lanes>& in)
{
    StageVectors<Lanes>& level = m.level[split];
    StageVectors<Lanes>& slew = m.slew[split];
    const StageVectors<Lanes> a = level;
    const StageVectors<Lanes> b = slew;
    const StageVectors<Lanes> decay = mul(add(b, a), c.oneMinusCoeff[split]);
    slew = mul(mul(add(sub(in, a), b), c.coeff[split]), c.half);
    level = add(decay, mul(c.coeff[split], in));
    return level;
}

// runStage for every stage of the group.
template <class Lanes>
OSTRELLINE_INLINE StageVectors<Lanes> runLaneStage(LaneMemories<Lanes>& m, const LaneCoefficients<Lanes>& c,
                                                   const StageVectors<Lanes>& x)
{
    using B = StageVectors<Lanes>;
    const B l1 = runLaneSection<Lanes>(m, c, 0, x);
    const B hi = sub(x, l1);
    const B l2 = runLaneSection<Lanes>(m, c, 1, l1);
    const B m1 = sub(l1, l2);
    const B l3 = runLaneSection<Lanes>(m, c, 2, l2);
    const B m2 = sub(l2, l3);
    return add(add(add(mul(hi, c.gainHigh), mul(c.gainHMid, m1)), mul(c.gainLMid, m2)), mul(c.gainBass, l3));
}

// One step of a group's wavefront: stage g of the group works on frame
// t - kSkew g, so a stage takes the output the stage before it made kSkew
// steps ago and the chain from one stage to the next spans kSkew steps. The
// source gives frame t's input values (one per channel), the sink takes the
// group's output of frame t - kSkew (kStages - 1). In the edge steps (the
// fill and the drain) some stages have no frame of the block, and there may
// be no frame to read or to write.
template <class Lanes>
struct GroupInputs {
    // The inputs of the next kSkew steps, oldest first, each as the outputs
    // it is made from: vector 0 holds the last vector's outputs until
    // Lanes::insertInput moves them up.
    StageVectors<Lanes> step[Lanes::kSkew];
};

template <class Lanes, bool kEdge, class Source, class Sink>
OSTRELLINE_INLINE void groupStep(LaneMemories<Lanes>& m, GroupInputs<Lanes>& inputs, const LaneCoefficients<Lanes>& c,
                                 std::int64_t t, std::int64_t frames, Source& source, Sink& sink)
{
    constexpr int n = Lanes::kVectors;
    constexpr int skew = Lanes::kSkew;
    constexpr int depth = skew * (Lanes::kStages - 1);
    double x[Lanes::kChannels] = {};
    if (!kEdge || t < frames)
        source.get(t, x);
    StageVectors<Lanes> input = inputs.step[0];
    input.v[0] = Lanes::insertInput(input.v[0], x);
    const StageVectors<Lanes> out = runLaneStage<Lanes>(m, c, input);
    for (int i = 0; i + 1 < skew; ++i)
        inputs.step[i] = inputs.step[i + 1];
    inputs.step[skew - 1].v[0] = out.v[n - 1];
    for (int j = n - 1; j > 0; --j)
        inputs.step[skew - 1].v[j] = out.v[j - 1];
    if (!kEdge || t >= depth) {
        double y[Lanes::kChannels];
        Lanes::extractOutput(out.v[n - 1], y);
        sink.put(t - depth, y);
    }
}

// Stage g of the group has the lanes of stage g in vector g mod kVectors:
// the memories of those lanes move from one set to the other.
template <class Lanes>
OSTRELLINE_INLINE void moveStageMemories(LaneMemories<Lanes>& to, const LaneMemories<Lanes>& from, int g)
{
    const int j = g % Lanes::kVectors;
    const auto lanes = Lanes::activeLanes(j, g - 1, g);
    for (int split = 0; split < 3; ++split) {
        to.level[split].v[j] = Lanes::select(lanes, from.level[split].v[j], to.level[split].v[j]);
        to.slew[split].v[j] = Lanes::select(lanes, from.slew[split].v[j], to.slew[split].v[j]);
    }
}

// The edge steps: stage g works on the block's frames from step kSkew g for
// frames steps. Before that its memories are those the block found (kept
// holds them), after that those its last frame left (kept takes them).
template <class Lanes, class Source, class Sink>
OSTRELLINE_INLINE void edgeStep(LaneMemories<Lanes>& m, LaneMemories<Lanes>& kept, GroupInputs<Lanes>& inputs,
                                const LaneCoefficients<Lanes>& c, std::int64_t t, std::int64_t frames, Source& source,
                                Sink& sink)
{
#pragma GCC unroll 16
    for (int g = 0; g < Lanes::kStages; ++g) {
        const std::int64_t first = static_cast<std::int64_t>(Lanes::kSkew) * g;
        if (t == first + frames)
            moveStageMemories(kept, m, g);
        else if (g > 0 && t == first)
            moveStageMemories(m, kept, g);
    }
    groupStep<Lanes, true>(m, inputs, c, t, frames, source, sink);
}

template <class Lanes, class Source, class Sink>
OSTRELLINE_INLINE void runGroup(LaneMemories<Lanes>& memories, const LaneCoefficients<Lanes>& c, std::int64_t frames,
                                Source& source, Sink& sink)
{
    constexpr std::int64_t depth = Lanes::kSkew * (Lanes::kStages - 1);
    LaneMemories<Lanes> m = memories;
    GroupInputs<Lanes> inputs;
    for (int i = 0; i < Lanes::kSkew; ++i)
        for (int j = 0; j < Lanes::kVectors; ++j)
            inputs.step[i].v[j] = Lanes::broadcast(0.0);
    // The last stage's first frame is in step depth.
    const std::int64_t fullFrom = depth + 1 < frames ? depth + 1 : frames;
    std::int64_t t = 0;
    for (; t < fullFrom; ++t)
        edgeStep(m, memories, inputs, c, t, frames, source, sink);
    for (; t < frames; ++t)
        groupStep<Lanes, false>(m, inputs, c, t, frames, source, sink);
    for (; t < frames + depth; ++t)
        edgeStep(m, memories, inputs, c, t, frames, source, sink);
    moveStageMemories(memories, m, Lanes::kStages - 1);
}

// Between groups, and from the last group to the exit: one row per channel.
template <int kChannels>
struct ChunkBuffer {
    double channel[kChannels][kChunkFrames];
    OSTRELLINE_INLINE void get(std::int64_t t, double* x) const
    {
        for (int ch = 0; ch < kChannels; ++ch)
            x[ch] = channel[ch][t];
    }
    OSTRELLINE_INLINE void put(std::int64_t i, const double* y)
    {
        for (int ch = 0; ch < kChannels; ++ch)
            channel[ch][i] = y[ch];
    }
};

// The words of one chunk's frames, each after its frame's step(s), for the
// dither once the chunk has been through the cascade.
struct ChunkWords {
    std::uint32_t word[kChunkFrames];
};

// The inputs of one chunk as doubles, and for each frame which of them the
// guard replaces (bit 0 left, bit 1 right): made for whole vectors of frames
// before the cascade, so that its first group's steps hold no conversion and
// no test of the guard among their operations.
struct ChunkInputs {
    ChunkBuffer<2> samples;
    std::uint8_t guarded[kChunkFrames];
};

template <class Lanes, class Sample>
OSTRELLINE_INLINE void prepareInputs(ChunkInputs& inputs, const Sample* inLeft, const Sample* inRight,
                                     std::int64_t frames)
{
    using V = typename Lanes::V;
    const V threshold = Lanes::broadcast(kGuardThreshold);
    std::int64_t i = 0;
    for (; i + Lanes::kWidth <= frames; i += Lanes::kWidth) {
        const V l = Lanes::loadSamples(inLeft + i);
        const V r = Lanes::loadSamples(inRight + i);
        Lanes::store(inputs.samples.channel[0] + i, l);
        Lanes::store(inputs.samples.channel[1] + i, r);
        const int below = Lanes::laneBits(Lanes::belowMagnitude(l, threshold));
        const int belowRight = Lanes::laneBits(Lanes::belowMagnitude(r, threshold));
        for (int lane = 0; lane < Lanes::kWidth; ++lane)
            inputs.guarded[i + lane] =
                static_cast<std::uint8_t>(((below >> lane) & 1) | (((belowRight >> lane) & 1) << 1));
    }
    for (; i < frames; ++i) {
        const double l = static_cast<double>(inLeft[i]), r = static_cast<double>(inRight[i]);
        inputs.samples.channel[0][i] = l;
        inputs.samples.channel[1][i] = r;
        inputs.guarded[i] =
            static_cast<std::uint8_t>((std::fabs(l) < kGuardThreshold) | ((std::fabs(r) < kGuardThreshold) << 1));
    }
}

// The stereo loops' entry: guard both inputs with the words as they stand,
// then step left, step right, separate.
struct StereoEntry {
    const ChunkInputs& inputs;
    std::uint32_t left; // the words, held here so that no store can alias them
    std::uint32_t right;
    ChunkWords& leftWords;
    ChunkWords& rightWords;

    OSTRELLINE_INLINE void get(std::int64_t t, double* x)
    {
        x[0] = inputs.samples.channel[0][t];
        x[1] = inputs.samples.channel[1][t];
        if (inputs.guarded[t]) {
            x[0] = guardDenormal(x[0], left);
            x[1] = guardDenormal(x[1], right);
        }
        stepNoise(left);
        stepNoise(right);
        // separateNoise without its branch: the words meet the rule in about
        // half of all frames, at random, which no predictor follows. A mask,
        // since a conditional expression may still be compiled to a branch.
        std::uint32_t stepped = right;
        stepNoise(stepped);
        const std::uint32_t takeStepped = 0u - static_cast<std::uint32_t>(wordsTooClose(left, right));
        right ^= (right ^ stepped) & takeStepped;
        leftWords.word[t] = left;
        rightWords.word[t] = right;
    }
};

// The stereo loops' exit, once the chunk has left the cascade: the float loop
// dithers, the double loop writes the results as they are. Kept out of the
// wavefront's loop: its chain of dependent operations per frame would hold
// the processor's window while the cascade needs it.
template <class Lanes, class Sample>
struct StereoExit {
    Sample* outLeft;
    Sample* outRight;
    const ChunkWords& leftWords;
    const ChunkWords& rightWords;

    OSTRELLINE_INLINE void finish(const ChunkBuffer<2>& chunk, std::int64_t frames)
    {
        if constexpr (std::is_same_v<Sample, float>) {
            ditherToFloat<Lanes>(chunk.channel[0], leftWords.word, outLeft, frames);
            ditherToFloat<Lanes>(chunk.channel[1], rightWords.word, outRight, frames);
        } else {
            for (std::int64_t i = 0; i < frames; ++i) {
                outLeft[i] = chunk.channel[0][i];
                outRight[i] = chunk.channel[1][i];
            }
        }
    }
};

// The Audio Unit kernel's entry and exit: one channel, its own word, a
// stride, and the extended-precision dither.
struct MonoEntry {
    const float* source;
    std::size_t stride;
    std::uint32_t noise; // held here so that no store can alias it
    ChunkWords& words;

    OSTRELLINE_INLINE void get(std::int64_t t, double* x)
    {
        x[0] = guardDenormal(static_cast<double>(source[static_cast<std::size_t>(t) * stride]), noise);
        stepNoise(noise);
        words.word[t] = noise;
    }
};

template <class Lanes>
struct MonoExit {
    float* destination;
    std::size_t stride;
    const ChunkWords& words;

    OSTRELLINE_INLINE void finish(const ChunkBuffer<1>& chunk, std::int64_t frames)
    {
        // The exponents' powers of two and the centred words, several frames
        // at a time, then the extended-precision product and sum frame by frame.
        double power[kChunkFrames], centred[kChunkFrames];
        ditherFactors<Lanes>(chunk.channel[0], words.word, power, centred, frames);
        for (std::int64_t i = 0; i < frames; ++i) {
            const float y = extendedDitherSum(chunk.channel[0][i], centred[i], power[i]);
            destination[static_cast<std::size_t>(i) * stride] = y;
        }
    }
};

// All eight stages over one chunk: entry -> group 0 -> ... -> the chunk
// buffer, which the exit then finishes. The entry has read every input frame
// of the chunk before the exit writes any output, so the host's buffers may
// be the same.
template <class Lanes, class Entry, class Exit>
OSTRELLINE_INLINE void runChunk(LaneMemories<Lanes> (&memories)[kStageCount / Lanes::kStages],
                                const LaneCoefficients<Lanes>& c, std::int64_t frames, Entry& entry, Exit& exit)
{
    constexpr int groups = kStageCount / Lanes::kStages;
    ChunkBuffer<Lanes::kChannels> buffer;
    runGroup(memories[0], c, frames, entry, buffer);
    for (int g = 1; g < groups; ++g)
        runGroup(memories[g], c, frames, buffer, buffer);
    exit.finish(buffer, frames);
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
    // The test of recoverFilterMemories (every memory's magnitude within
    // kMemoryLimit, false for NaN) on whole vectors: one bit per channel that
    // passes it. Only a channel that fails here needs the scalar test.
    int usableChannels() const
    {
        using V = typename Lanes::V;
        const V limit = Lanes::broadcast(kMemoryLimit);
        auto within = Lanes::withinMagnitude(group[0].level[0].v[0], limit);
        for (int g = 0; g < kGroups; ++g) {
            for (int split = 0; split < 3; ++split) {
                for (int j = 0; j < Lanes::kVectors; ++j) {
                    within = Lanes::bitAnd(within, Lanes::withinMagnitude(group[g].level[split].v[j], limit));
                    within = Lanes::bitAnd(within, Lanes::withinMagnitude(group[g].slew[split].v[j], limit));
                }
            }
        }
        const int lanes = Lanes::laneBits(within);
        int usable = (1 << Lanes::kChannels) - 1;
        for (int lane = 0; lane < Lanes::kWidth; ++lane)
            if (!(lanes & (1 << lane)))
                usable &= ~(1 << Lanes::channelOf(lane));
        return usable;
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
    ChunkInputs inputs;
    for (std::int64_t start = 0; start < frames; start += kChunkFrames) {
        const std::int64_t n = frames - start < kChunkFrames ? frames - start : kChunkFrames;
        prepareInputs<Lanes>(inputs, inLeft + start, inRight + start, n);
        StereoEntry entry{inputs, left, right, leftWords, rightWords};
        StereoExit<Lanes, Sample> exit{outLeft + start, outRight + start, leftWords, rightWords};
        runChunk(memories.group, c, n, entry, exit);
        left = entry.left;
        right = entry.right;
    }
    const int usable = memories.usableChannels();
    memories.scatter(channels);
    state.left.noise = left;
    state.right.noise = right;
    if (!(usable & 1))
        recoverFilterMemories(state.left);
    if (!(usable & 2))
        recoverFilterMemories(state.right);
}

template <class Lanes>
void runMonoWavefront(ChannelState& state, const EqCoefficients& coefficients, const float* source, float* destination,
                      std::uint32_t frames, std::uint32_t stride)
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
        MonoExit<Lanes> exit{destination + offset, stride, words};
        runChunk(memories.group, c, n, entry, exit);
        noise = entry.noise;
    }
    const int usable = memories.usableChannels();
    memories.scatter(channels);
    state.noise = noise;
    if (!usable)
        recoverFilterMemories(state);
}

} // namespace
} // namespace ostrelline

// The definitions of OSTRELLINE_DECLARE_VECTOR_PATHS(Set), in namespace
// ostrelline, from the set's operations and its stereo and one-channel lane
// layouts.
#define OSTRELLINE_DEFINE_VECTOR_PATHS(Set, Ops, StereoLanes, MonoLanes)                                               \
    void processStereo##Set(StereoState& state, const EqCoefficients& coefficients, const float* inLeft,               \
                            const float* inRight, float* outLeft, float* outRight, std::int32_t frames)                \
    {                                                                                                                  \
        runStereoWavefront<StereoLanes>(state, coefficients, inLeft, inRight, outLeft, outRight, frames);              \
    }                                                                                                                  \
    void processStereo##Set(StereoState& state, const EqCoefficients& coefficients, const double* inLeft,              \
                            const double* inRight, double* outLeft, double* outRight, std::int32_t frames)             \
    {                                                                                                                  \
        runStereoWavefront<StereoLanes>(state, coefficients, inLeft, inRight, outLeft, outRight, frames);              \
    }                                                                                                                  \
    void processChannel##Set(ChannelState& state, const EqCoefficients& coefficients, const float* source,             \
                             float* destination, std::uint32_t frames, std::uint32_t stride)                           \
    {                                                                                                                  \
        runMonoWavefront<MonoLanes>(state, coefficients, source, destination, frames, stride);                         \
    }                                                                                                                  \
    void ditherToFloat##Set(const double* y, const std::uint32_t* words, float* out, std::int64_t frames)              \
    {                                                                                                                  \
        ditherToFloat<Ops>(y, words, out, frames);                                                                     \
    }                                                                                                                  \
    void ditherFactors##Set(const double* y, const std::uint32_t* words, double* power, double* centred,               \
                            std::int64_t frames)                                                                       \
    {                                                                                                                  \
        ditherFactors<Ops>(y, words, power, centred, frames);                                                          \
    }

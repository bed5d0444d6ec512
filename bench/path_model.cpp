#include "path_model.h"

#include "engine/cascade.h"
#include "engine/coefficients.h"
#include "engine/mono.h"
#include "engine/stereo.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/simd/wavefront.h"

namespace ostrelline::bench {

namespace {

struct Tally {
    double adds = 0.0, muls = 0.0, others = 0.0, stores = 0.0;
    double latest = 0.0; // when the last result of the block is ready
    double addLatency = 0.0, mulLatency = 0.0;
};

Tally tally;

// A vector that holds only the time its value is ready. Lane moves, logic
// and selects are taken to be one cycle, conversions two.
template <int kWidthValue, int kChannelsValue, int kVectorsValue, int kSkewValue>
struct ModelLanes {
    struct V {
        double ready = 0.0;
    };
    static constexpr int kWidth = kWidthValue;
    static constexpr int kChannels = kChannelsValue;
    static constexpr int kVectors = kVectorsValue;
    static constexpr int kSkew = kSkewValue;
    static constexpr int kStages = kWidth / kChannels * kVectors;
    static constexpr int channelOf(int lane) { return lane % kChannels; }
    static constexpr int stageOf(int j, int lane) { return j + kVectors * (lane / kChannels); }

    static V after(double ready, double latency)
    {
        const V v{ready + latency};
        tally.latest = std::max(tally.latest, v.ready);
        return v;
    }
    static V other(double ready, double latency = 1.0)
    {
        tally.others += 1.0;
        return after(ready, latency);
    }
    static V broadcast(double) { return {}; }
    static V load(const double*) { return {}; }
    static void store(double* p, V)
    {
        tally.stores += 1.0;
        for (int lane = 0; lane < kWidth; ++lane)
            p[lane] = 0.0;
    }
    static V add(V a, V b)
    {
        tally.adds += 1.0;
        return after(std::max(a.ready, b.ready), tally.addLatency);
    }
    static V sub(V a, V b) { return add(a, b); }
    static V mul(V a, V b)
    {
        tally.muls += 1.0;
        return after(std::max(a.ready, b.ready), tally.mulLatency);
    }
    static V bitAnd(V a, V b) { return other(std::max(a.ready, b.ready)); }
    static V bitOr(V a, V b) { return other(std::max(a.ready, b.ready)); }
    static V equal(V a, V b) { return other(std::max(a.ready, b.ready)); }
    static V withinMagnitude(V v, V) { return other(v.ready); }
    static V belowMagnitude(V v, V) { return other(v.ready); }
    template <class Sample>
    static V loadSamples(const Sample*)
    {
        return other(0.0, 2.0); // the conversion of floats; none for doubles, counted alike
    }
    // Each lane's level and slew as one pair: the pairs parted into two vectors, or joined and stored one by one.
    static void loadSections(SplitSection* const*, V& level, V& slew)
    {
        tally.others += 2.0;
        level = slew = V{};
    }
    static void storeSections(SplitSection* const*, V, V)
    {
        tally.others += 2.0;
        tally.stores += kWidth;
    }
    static int laneBits(V)
    {
        tally.others += 1.0;
        return (1 << kWidth) - 1;
    }
    static V select(V mask, V yes, V no) { return other(std::max({mask.ready, yes.ready, no.ready})); }
    static V activeLanes(int, double, double)
    {
        tally.others += 2.0; // two comparisons and their conjunction
        return other(0.0);
    }
    static V roundToFloat(V v)
    {
        tally.others += 1.0;
        return other(v.ready, 2.0 * 2.0);
    }
    static void storeFloats(float* p, V v)
    {
        other(v.ready, 2.0);
        tally.stores += 1.0;
        for (int lane = 0; lane < kWidth; ++lane)
            p[lane] = 0.0f;
    }
    static V centredWords(const std::uint32_t*)
    {
        tally.others += 1.0; // the sign flip, then the conversion and the addition of one
        return add(other(0.0, 2.0), V{});
    }
    static V insertInput(V last, const double*) { return other(last.ready); }
    static void extractOutput(V, double* y)
    {
        tally.others += 1.0;
        for (int ch = 0; ch < kChannels; ++ch)
            y[ch] = 0.0;
    }
};

template <class Lanes>
PathCounts countLanes(Workload workload, int frames, const VectorPipes& pipes)
{
    const EqCoefficients c = computeCoefficients(48000.0, 0.62f, 0.41f, 0.55f, 0.7f);
    const std::size_t n = static_cast<std::size_t>(frames);
    std::vector<float> inF(n, 0.25f), outLF(n), outRF(n);
    std::vector<double> inD(n, 0.25), outLD(n), outRD(n);
    StereoState stereo;
    stereo.left.noise = 0x12345u;
    stereo.right.noise = 0x6789Au;
    ChannelState mono;
    mono.noise = 0x12345u;

    tally = Tally{};
    tally.addLatency = pipes.addLatency;
    tally.mulLatency = pipes.mulLatency;
    PathCounts counts;
    if constexpr (Lanes::kChannels == 2) {
        if (workload == Workload::stereoFloat)
            runStereoWavefront<Lanes>(stereo, c, inF.data(), inF.data(), outLF.data(), outRF.data(), frames);
        else
            runStereoWavefront<Lanes>(stereo, c, inD.data(), inD.data(), outLD.data(), outRD.data(), frames);
    } else {
        runMonoWavefront<Lanes>(mono, c, inF.data(), outLF.data(), static_cast<std::uint32_t>(frames), 1);
    }
    counts.groups = kStageCount / Lanes::kStages;
    counts.skew = Lanes::kSkew;
    counts.adds = tally.adds / frames;
    counts.muls = tally.muls / frames;
    counts.others = tally.others / frames;
    counts.stores = tally.stores / frames;
    // Every group's memories carry the chain from chunk to chunk, while the
    // chunk buffer between groups does not carry the time: each group's chain
    // is the latest time, and the groups of a chunk run one after the other.
    counts.chain = tally.latest * counts.groups / frames;

    // One stage, input to output, from a fresh input alone.
    tally = Tally{};
    tally.addLatency = pipes.addLatency;
    tally.mulLatency = pipes.mulLatency;
    LaneMemories<Lanes> memories{};
    for (int split = 0; split < 3; ++split) {
        for (int j = 0; j < Lanes::kVectors; ++j) {
            memories.level[split].v[j].ready = -1e3; // long ready: only the input's own path counts
            memories.slew[split].v[j].ready = -1e3;
        }
    }
    const LaneCoefficients<Lanes> lc(c);
    StageVectors<Lanes> x{};
    const StageVectors<Lanes> out = runLaneStage<Lanes>(memories, lc, x);
    counts.stageLatency = out.v[0].ready;
    return counts;
}

} // namespace

PathCounts countPath(const LaneShape& shape, Workload workload, int frames, const VectorPipes& pipes)
{
    // The shapes the paths run (vector_paths.h), each instantiated once.
    auto is = [&](const LaneShape& s) {
        return shape.width == s.width && shape.channels == s.channels && shape.vectors == s.vectors
               && shape.skew == s.skew;
    };
    using Sse2Stereo =
        ModelLanes<kSse2StereoShape.width, kSse2StereoShape.channels, kSse2StereoShape.vectors, kSse2StereoShape.skew>;
    using Sse2Mono =
        ModelLanes<kSse2MonoShape.width, kSse2MonoShape.channels, kSse2MonoShape.vectors, kSse2MonoShape.skew>;
    using Avx2Stereo =
        ModelLanes<kAvx2StereoShape.width, kAvx2StereoShape.channels, kAvx2StereoShape.vectors, kAvx2StereoShape.skew>;
    using Avx2Mono =
        ModelLanes<kAvx2MonoShape.width, kAvx2MonoShape.channels, kAvx2MonoShape.vectors, kAvx2MonoShape.skew>;
    using Avx512Stereo = ModelLanes<kAvx512StereoShape.width, kAvx512StereoShape.channels, kAvx512StereoShape.vectors,
                                    kAvx512StereoShape.skew>;
    using Avx512Mono =
        ModelLanes<kAvx512MonoShape.width, kAvx512MonoShape.channels, kAvx512MonoShape.vectors, kAvx512MonoShape.skew>;
    if (is(kSse2StereoShape) && workload != Workload::mono)
        return countLanes<Sse2Stereo>(workload, frames, pipes);
    if (is(kSse2MonoShape) && workload == Workload::mono)
        return countLanes<Sse2Mono>(workload, frames, pipes);
    if (is(kAvx2StereoShape) && workload != Workload::mono)
        return countLanes<Avx2Stereo>(workload, frames, pipes);
    if (is(kAvx2MonoShape) && workload == Workload::mono)
        return countLanes<Avx2Mono>(workload, frames, pipes);
    if (is(kAvx512StereoShape) && workload != Workload::mono)
        return countLanes<Avx512Stereo>(workload, frames, pipes);
    if (is(kAvx512MonoShape) && workload == Workload::mono)
        return countLanes<Avx512Mono>(workload, frames, pipes);
    return {};
}

double arithmeticFloor(const PathCounts& counts, const VectorPipes& pipes)
{
    if (pipes.addsPerCycle <= 0.0 || pipes.mulsPerCycle <= 0.0)
        return 0.0;
    const double addSlots = counts.adds + (pipes.storesShareAddPipes ? counts.stores : 0.0);
    const double all = addSlots + counts.muls + counts.others;
    return std::max({addSlots / pipes.addsPerCycle, counts.muls / pipes.mulsPerCycle,
                     all / (pipes.addsPerCycle + pipes.mulsPerCycle)});
}

} // namespace ostrelline::bench

// Throughput of the block loops on every path this processor runs, the plain
// loops among them, measured side by side in one run, with the per-block
// set-up alone. After Google Benchmark's own report comes a table of ns per
// frame (per sample for the one-channel kernel), the ratio plain / path
// (how many times faster), and cycles per frame from a measured core clock;
// then, for each vector path, the arithmetic floor of this core beside the
// measured cycles (core_figures.h, path_model.h).
//
// Each benchmark runs several repetitions, interleaved with the others when
// --benchmark_enable_random_interleaving=true (scripts/bench passes it); the
// table takes the fastest repetition of each, the one least disturbed by
// whatever else the machine was doing.
#include "core_figures.h"
#include "path_model.h"
#include "engine/coefficients.h"
#include "engine/simd/dispatch.h"
#include "engine/mono.h"
#include "engine/setup_cache.h"
#include "engine/stereo.h"
#include "engine/simd/vector_paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ostrelline;
using namespace ostrelline::bench;

constexpr int kStereoBlocks[] = {32, 64, 512, 4096};
constexpr int kMonoBlocks[] = {64, 512};
constexpr int kSignalFrames = 4096;
constexpr double kRate = 48000.0;

// Programme-like material: a few partials and a little noise, well away from
// the guard's threshold, as most of a mix is.
std::vector<double> programme(std::uint32_t seed, int frames)
{
    std::vector<double> x(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed) / 4294967296.0 - 0.5;
        x[static_cast<std::size_t>(i)] =
            0.4 * std::sin(0.0131 * i) + 0.2 * std::sin(0.173 * i + 1.0) + 0.1 * std::sin(1.91 * i) + 0.05 * noise;
    }
    return x;
}

EqCoefficients benchCoefficients()
{
    return computeCoefficients(kRate, 0.62f, 0.41f, 0.55f, 0.7f);
}

StereoState benchStereoState()
{
    StereoState state;
    state.left.noise = 0xFFFFB7DDu;
    state.right.noise = 0xFFFF9CFAu;
    return state;
}

template <typename Sample>
void stereoLoop(benchmark::State& bench, EnginePath path, int frames)
{
    const std::vector<double> left = programme(1, kSignalFrames), right = programme(2, kSignalFrames);
    std::vector<Sample> inL(left.begin(), left.end()), inR(right.begin(), right.end());
    std::vector<Sample> outL(inL.size()), outR(inR.size());
    const EqCoefficients c = benchCoefficients();
    StereoState state = benchStereoState();
    int at = 0;
    for (auto _ : bench) {
        processStereoOn(path, state, c, inL.data() + at, inR.data() + at, outL.data() + at, outR.data() + at, frames);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
        at = (at + frames) % kSignalFrames;
    }
    bench.counters["frames"] = frames;
}

void monoKernel(benchmark::State& bench, EnginePath path, int frames, std::uint32_t stride)
{
    const std::vector<double> x = programme(3, kSignalFrames * 2);
    std::vector<float> in(x.begin(), x.end()), out(in.size());
    const EqCoefficients c = benchCoefficients();
    ChannelState state;
    state.noise = 0xFFFF8001u;
    const int period = kSignalFrames * 2 / static_cast<int>(stride);
    int at = 0;
    for (auto _ : bench) {
        const std::size_t offset = static_cast<std::size_t>(at) * stride;
        processChannelOn(path, state, c, in.data() + offset, out.data() + offset, static_cast<std::uint32_t>(frames),
                         stride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        at = (at + frames) % period;
    }
    bench.counters["frames"] = frames;
}

void setupFresh(benchmark::State& bench)
{
    float high = 0.62f;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(high);
        EqCoefficients c = computeCoefficients(kRate, high, 0.41f, 0.55f, 0.7f);
        benchmark::DoNotOptimize(c);
    }
    bench.counters["frames"] = 1;
}

void setupCached(benchmark::State& bench)
{
    CoefficientCache cache;
    float high = 0.62f;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(high);
        const EqCoefficients& c = cachedCoefficients(cache, kRate, high, 0.41f, 0.55f, 0.7f);
        benchmark::DoNotOptimize(c);
    }
    bench.counters["frames"] = 1;
}

double fastestOf(const std::vector<double>& values)
{
    double best = values.empty() ? 0.0 : values.front();
    for (double v : values)
        best = v < best ? v : best;
    return best;
}

// Collects the fastest repetition of every benchmark, in ns per frame, from
// the repetitions themselves or from their "min" aggregate, while the console
// reporter prints as usual.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> fastest;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min")
                continue;
            const auto frames = run.counters.find("frames");
            if (frames == run.counters.end() || frames->second.value <= 0.0)
                continue;
            const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit)
                              / frames->second.value;
            const std::string name = run.run_name.function_name;
            const auto known = fastest.find(name);
            if (known == fastest.end() || ns < known->second)
                fastest[name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

std::vector<EnginePath> availablePaths()
{
    std::vector<EnginePath> paths;
    for (EnginePath path : kEnginePaths)
        if (enginePathAvailable(path))
            paths.push_back(path);
    return paths;
}

std::string caseName(const std::string& what, EnginePath path)
{
    return what + "/" + enginePathName(path);
}

struct TableRow {
    std::string label; // as printed
    std::string what;  // benchmark name without the path
    const char* unit;
    Workload workload;
    int frames;
};

double fastestNs(const TableReporter& reporter, const std::string& name)
{
    const auto found = reporter.fastest.find(name);
    return found == reporter.fastest.end() ? 0.0 : found->second;
}

void printTable(const TableReporter& reporter, const std::vector<TableRow>& rows, double ghz)
{
    const std::vector<EnginePath> paths = availablePaths();
    auto fastest = [&](const std::string& name) { return fastestNs(reporter, name); };
    std::printf("\nFastest repetition of each case; x = plain time / path time; core clock %.2f GHz "
                "(dependent additions)\n",
                ghz);
    std::printf("%-28s", "case");
    for (EnginePath path : paths)
        std::printf(" %10s ns", enginePathName(path));
    for (EnginePath path : paths)
        if (path != EnginePath::plain)
            std::printf(" %8s x", enginePathName(path));
    std::printf(" %10s\n", "cycles");
    for (const TableRow& row : rows) {
        std::printf("%-28s", row.label.c_str());
        const double plain = fastest(caseName(row.what, EnginePath::plain));
        for (EnginePath path : paths)
            std::printf(" %13.2f", fastest(caseName(row.what, path)));
        for (EnginePath path : paths) {
            if (path == EnginePath::plain)
                continue;
            const double ns = fastest(caseName(row.what, path));
            std::printf(" %10.2f", ns > 0.0 ? plain / ns : 0.0);
        }
        const double best = fastest(caseName(row.what, bestEnginePath()));
        std::printf(" %10.1f  per %s on %s\n", best * ghz, row.unit, enginePathName(bestEnginePath()));
    }
    const double fresh = fastest("setup/fresh"), cached = fastest("setup/cached");
    std::printf("%-28s %13.2f %13.2f %10.2f  (computeCoefficients, cached; x = fresh / cached)\n", "per-block set-up",
                fresh, cached, cached > 0.0 ? fresh / cached : 0.0);
}

LaneShape shapeOf(EnginePath path, Workload workload)
{
    const bool mono = workload == Workload::mono;
    if (path == EnginePath::avx512)
        return mono ? kAvx512MonoShape : kAvx512StereoShape;
    if (path == EnginePath::avx2)
        return mono ? kAvx2MonoShape : kAvx2StereoShape;
    return mono ? kSse2MonoShape : kSse2StereoShape;
}

// The pipes of the path's vector width.
const VectorPipes& pipesOf(EnginePath path, const CoreFigures& core)
{
    if (path == EnginePath::avx512)
        return core.avx512;
    return path == EnginePath::avx2 ? core.avx : core.sse;
}

void printPipes(const char* name, const VectorPipes& pipes)
{
    std::printf("  %-8s add %.2f/cycle (latency %.2f), mul %.2f/cycle (latency %.2f); with a store per two adds "
                "%.2f adds/cycle: stores %s the add pipes\n",
                name, pipes.addsPerCycle, pipes.addLatency, pipes.mulsPerCycle, pipes.mulLatency,
                pipes.addsPerCycleWithStores, pipes.storesShareAddPipes ? "share" : "do not share");
}

void printWindow(const char* name, const VectorPipes& pipes)
{
    if (pipes.waitingWindow > 0.0)
        std::printf("window: this core takes no new %s operations once about %.0f wait on a chain (12 dependent "
                    "muls, then 12k adds\n  waiting on them, then a second chain of 12: the chains stop overlapping "
                    "at that many).\n",
                    name, pipes.waitingWindow);
}

// Beside the speeds: what the arithmetic of each vector path allows on this
// core, and the dependent chain that the order of the operations imposes.
void printFloorTable(const TableReporter& reporter, const std::vector<TableRow>& rows, const CoreFigures& core)
{
    if (core.gigahertz <= 0.0 || core.sse.addsPerCycle <= 0.0)
        return;
    std::printf("\nArithmetic floor on this core (CPUID %s, %.2f GHz), measured pipes:\n", core.cpuid.c_str(),
                core.gigahertz);
    printPipes("128-bit", core.sse);
    if (core.avx.addsPerCycle > 0.0)
        printPipes("256-bit", core.avx);
    if (core.avx512.addsPerCycle > 0.0)
        printPipes("512-bit", core.avx512);
    std::printf("floor: the vector operations each path's code performs per frame (counted by running it, "
                "bench/path_model.h) on those pipes;\nefficiency = floor / measured; chain: the longest chain of "
                "dependent operations through a block at the measured latencies, groups of stages in turn;\n"
                "share = chain / measured.\n");
    std::printf("%-28s %-6s %9s %9s %9s %6s %9s %6s %23s\n", "case", "path", "ns", "cycles", "floor", "eff", "chain",
                "share", "add/mul/other/store");
    for (const TableRow& row : rows) {
        for (EnginePath path : availablePaths()) {
            if (path == EnginePath::plain)
                continue;
            const VectorPipes& pipes = pipesOf(path, core);
            const PathCounts counts = countPath(shapeOf(path, row.workload), row.workload, row.frames, pipes);
            const double cycles = fastestNs(reporter, caseName(row.what, path)) * core.gigahertz;
            const double floor = arithmeticFloor(counts, pipes);
            const double efficiency = cycles > 0.0 ? floor / cycles : 0.0;
            const double share = cycles > 0.0 ? counts.chain / cycles : 0.0;
            std::printf("%-28s %-6s %9.2f %9.1f %9.1f %6.2f %9.1f %6.2f %5.0f/%4.0f/%5.1f/%5.1f\n", row.label.c_str(),
                        enginePathName(path), cycles / core.gigahertz, cycles, floor, efficiency, counts.chain, share,
                        counts.adds, counts.muls, counts.others, counts.stores);
        }
    }
    std::printf("Neither bound counts the compiler's spills of vectors that do not fit the registers, nor the size "
                "of the window the\nprocessor schedules from: where the measured cycles exceed both, the difference "
                "lies there.\n");
    printWindow("256-bit", core.avx);
    printWindow("512-bit", core.avx512);
    for (EnginePath path : availablePaths()) {
        if (path == EnginePath::plain)
            continue;
        const VectorPipes& pipes = pipesOf(path, core);
        for (Workload workload : {Workload::stereoFloat, Workload::mono}) {
            const LaneShape shape = shapeOf(path, workload);
            const PathCounts counts = countPath(shape, workload, 512, pipes);
            std::printf("chain of %s %s: %d group(s) of %d stages run in turn; a stage takes its input from the "
                        "stage before it %d step(s) earlier,\n  and one stage, input to output, is %.1f cycles of "
                        "dependent adds and muls: %.1f cycles per step, %.1f per frame\n",
                        enginePathName(path), workload == Workload::mono ? "AU kernel" : "stereo", counts.groups,
                        kStageCount / counts.groups, counts.skew, counts.stageLatency,
                        counts.stageLatency / counts.skew, counts.stageLatency / counts.skew * counts.groups);
            // Steps overlap only as far as the window reaches past the step
            // whose chain the core waits on.
            const double perStep = (counts.adds + counts.muls + counts.others) / counts.groups;
            if (pipes.waitingWindow > 0.0)
                std::printf("  one step of one group is %.0f vector operations, %.1f times the window: the window "
                            "holds %.1f steps\n",
                            perStep, perStep / pipes.waitingWindow, pipes.waitingWindow / perStep);
            // Where consecutive steps do not overlap, each lasts the chain
            // through one stage, which the order of its operations fixes.
            const char* what = workload == Workload::mono ? "mono/512/stride1" : "stereo32/512";
            const double measured = fastestNs(reporter, caseName(what, path)) * core.gigahertz;
            const double stepsInTurn = counts.groups * counts.stageLatency;
            if (measured > 0.0)
                std::printf("  steps one after the other, each as long as one stage's chain: %d x %.1f = %.1f "
                            "cycles per frame, %.2f of the %.1f measured at 512 frames\n",
                            counts.groups, counts.stageLatency, stepsInTurn, stepsInTurn / measured, measured);
        }
    }
}

} // namespace

template <class Function>
void addCase(const std::string& name, Function function)
{
    benchmark::RegisterBenchmark(name.c_str(), function)
        ->Unit(benchmark::kNanosecond)
        ->ComputeStatistics("min", fastestOf);
}

int main(int argc, char** argv)
{
    for (EnginePath path : availablePaths()) {
        for (int frames : kStereoBlocks) {
            const std::string block = std::to_string(frames);
            addCase(caseName("stereo32/" + block, path),
                    [=](benchmark::State& s) { stereoLoop<float>(s, path, frames); });
            addCase(caseName("stereo64/" + block, path),
                    [=](benchmark::State& s) { stereoLoop<double>(s, path, frames); });
        }
        for (int frames : kMonoBlocks) {
            for (std::uint32_t stride : {1u, 2u}) {
                const std::string name = "mono/" + std::to_string(frames) + "/stride" + std::to_string(stride);
                addCase(caseName(name, path), [=](benchmark::State& s) { monoKernel(s, path, frames, stride); });
            }
        }
    }
    addCase("setup/fresh", setupFresh);
    addCase("setup/cached", setupCached);

    std::vector<TableRow> rows;
    for (int frames : kStereoBlocks)
        rows.push_back({"stereo float, " + std::to_string(frames) + " frames", "stereo32/" + std::to_string(frames),
                        "frame", Workload::stereoFloat, frames});
    for (int frames : kStereoBlocks)
        rows.push_back({"stereo double, " + std::to_string(frames) + " frames", "stereo64/" + std::to_string(frames),
                        "frame", Workload::stereoDouble, frames});
    for (int frames : kMonoBlocks)
        for (int stride : {1, 2})
            rows.push_back({"AU kernel, " + std::to_string(frames) + ", stride " + std::to_string(stride),
                            "mono/" + std::to_string(frames) + "/stride" + std::to_string(stride), "sample",
                            Workload::mono, frames});

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const double ghzBefore = measuredGigahertz();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ghzAfter = measuredGigahertz();
    const double ghz = ghzBefore > ghzAfter ? ghzBefore : ghzAfter;
    printTable(reporter, rows, ghz);
    printFloorTable(reporter, rows, measureCore(ghz));
    return 0;
}

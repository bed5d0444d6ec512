// What the core the benchmark runs on can do, measured with short loops of
// one kind of instruction each: its clock, and the throughput and latency of
// double vector additions and multiplications at 128, 256 and 512 bits. Together
// with the operations each path performs per frame (path_model.h) these give
// the arithmetic floor the paths are measured against.
#pragma once

#include <string>

namespace ostrelline::bench {

struct VectorPipes {
    double addsPerCycle = 0.0;
    double mulsPerCycle = 0.0;
    double addLatency = 0.0; // cycles from one dependent addition to the next
    double mulLatency = 0.0;
    // Whether stores of this width slow a stream of independent additions
    // (they take add-pipe slots), measured, not assumed.
    bool storesShareAddPipes = false;
    double addsPerCycleWithStores = 0.0; // one store per two additions
    // About how many vector operations waiting on a chain the core holds
    // before it takes no new ones, even independent of the chain (its
    // scheduling window for this kind of work); 0 where not measured.
    double waitingWindow = 0.0;
};

struct CoreFigures {
    std::string cpuid; // "family F model M" as the processor reports it
    double gigahertz = 0.0;
    VectorPipes sse;    // 128-bit, the SSE2 path's vectors
    VectorPipes avx;    // 256-bit, the AVX2 path's; zero without AVX2
    VectorPipes avx512; // 512-bit, the AVX-512 path's; zero without AVX-512F
};

// From dependent integer additions (one per cycle on every x86-64 core);
// 0 on other processors.
double measuredGigahertz();

CoreFigures measureCore(double gigahertz);

} // namespace ostrelline::bench

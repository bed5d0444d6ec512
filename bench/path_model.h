// The operations each vector path performs per frame, counted by running
// the wavefront's own code (engine/simd/wavefront.h) on the path's lane
// shape with vectors that hold no numbers, only a count and a time: each
// operation is tallied by kind, and its result is ready the operation's
// latency after its last operand. So the counts follow the code's structure
// (stages, sections, the fill and drain of each block, the dither), and the
// longest chain of dependent operations through a block comes out with them.
#pragma once

#include "core_figures.h"
#include "engine/simd/vector_paths.h"

namespace ostrelline::bench {

enum class Workload { stereoFloat, stereoDouble, mono };

struct PathCounts {
    // Vector operations per frame.
    double adds = 0.0;   // additions and subtractions: the add pipes
    double muls = 0.0;   // multiplications: the multiply pipes
    double others = 0.0; // selects, comparisons, logic, conversions, lane moves: any vector pipe
    double stores = 0.0; // vector stores the code writes (not the compiler's spills)
    // Cycles per frame along the longest dependent chain, with the groups of
    // stages run one after the other as the code runs them.
    double chain = 0.0;
    // The part of it one stage of one step takes, input to output.
    double stageLatency = 0.0;
    int groups = 0;
    int skew = 0;
};

PathCounts countPath(const LaneShape& shape, Workload workload, int frames, const VectorPipes& pipes);

// The fewest cycles per frame the counted arithmetic can take on these pipes:
// additions on the add pipes (with the stores, where they share them),
// multiplications on the multiply pipes, everything else wherever there is room.
double arithmeticFloor(const PathCounts& counts, const VectorPipes& pipes);

} // namespace ostrelline::bench

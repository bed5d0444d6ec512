// Which implementation of the block loops processStereo and processChannel
// run. All of them give the same results bit for bit; they differ in speed.
//
// The choice is made from the processor's features when the library loads:
// the AVX-512 wavefront where the processor and the system support it (in
// 64-bit builds), else the AVX2 one where they support that, the SSE2
// wavefront on every other x86 processor, the NEON one on every 64-bit ARM
// processor, the plain loops elsewhere. Tests
// and benchmarks may select another available path.
#pragma once

#include "engine/cascade.h"
#include "engine/coefficients.h"
#include "engine/stereo.h"

#include <cstdint>

namespace ostrelline {

enum class EnginePath {
    plain,  // the scalar transcription, the oracle of the others
    sse2,   // 2-wide double vectors
    avx2,   // 4-wide double vectors
    avx512, // 8-wide double vectors, 64-bit builds
    neon,   // 2-wide double vectors of 64-bit ARM
};

inline constexpr EnginePath kEnginePaths[] = {EnginePath::plain, EnginePath::sse2, EnginePath::avx2,
                                              EnginePath::avx512, EnginePath::neon};

const char* enginePathName(EnginePath path);

// Whether this build has the path and this processor and system can run it.
bool enginePathAvailable(EnginePath path);

// The fastest available path, the one used unless another was selected.
EnginePath bestEnginePath();

EnginePath enginePath();

// Makes processStereo and processChannel use the path from their next call
// on, for every instance in the process; false, and no change, when the path
// is not available. Meant for tests and benchmarks.
bool selectEnginePath(EnginePath path);

// The block loops on one given path, whatever the dispatcher would choose.
// The path must be available.
void processStereoOn(EnginePath path, StereoState& state, const EqCoefficients& coefficients, const float* inLeft,
                     const float* inRight, float* outLeft, float* outRight, std::int32_t frames);
void processStereoOn(EnginePath path, StereoState& state, const EqCoefficients& coefficients, const double* inLeft,
                     const double* inRight, double* outLeft, double* outRight, std::int32_t frames);
void processChannelOn(EnginePath path, ChannelState& state, const EqCoefficients& coefficients, const float* source,
                      float* destination, std::uint32_t frames, std::uint32_t stride);

} // namespace ostrelline

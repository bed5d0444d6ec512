// The block loops on each implementation this processor can run, so that
// every test of a path runs them all.
#pragma once

#include "engine/mono.h"
#include "engine/stereo.h"
#include "engine/simd/vector_paths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrelline::testing {

struct EnginePathUnderTest {
    std::string name;
    void (*stereoFloat)(StereoState&, const EqCoefficients&, const float*, const float*, float*, float*, std::int32_t);
    void (*stereoDouble)(StereoState&, const EqCoefficients&, const double*, const double*, double*, double*,
                         std::int32_t);
    void (*mono)(ChannelState&, const EqCoefficients&, const float*, float*, std::uint32_t, std::uint32_t);
    // The vector dither kernels alone; not set for the plain loops.
    void (*ditherToFloat)(const double*, const std::uint32_t*, float*, std::int64_t) = nullptr;
    void (*ditherFactors)(const double*, const std::uint32_t*, double*, double*, std::int64_t) = nullptr;
};

inline bool processorRunsAvx2()
{
#if defined(OSTRELLINE_X86)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// As libgcc reads the processor: the flags, and the system's saving of the
// mask and 512-bit registers; not the dispatcher's own test, which is under
// test.
inline bool processorRunsAvx512()
{
#if defined(OSTRELLINE_X86_64)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}

// The vectorised paths; the plain loops are the oracle they are compared with.
inline std::vector<EnginePathUnderTest> fastPaths()
{
    std::vector<EnginePathUnderTest> paths;
#if defined(OSTRELLINE_X86)
    paths.push_back(
        {"sse2", processStereoSse2, processStereoSse2, processChannelSse2, ditherToFloatSse2, ditherFactorsSse2});
    if (processorRunsAvx2())
        paths.push_back(
            {"avx2", processStereoAvx2, processStereoAvx2, processChannelAvx2, ditherToFloatAvx2, ditherFactorsAvx2});
#endif
#if defined(OSTRELLINE_X86_64)
    if (processorRunsAvx512())
        paths.push_back({"avx512", processStereoAvx512, processStereoAvx512, processChannelAvx512, ditherToFloatAvx512,
                         ditherFactorsAvx512});
#endif
#if defined(OSTRELLINE_NEON)
    paths.push_back(
        {"neon", processStereoNeon, processStereoNeon, processChannelNeon, ditherToFloatNeon, ditherFactorsNeon});
#endif
    return paths;
}

// The vectorised paths this build has and this processor cannot run, each
// with the reason, for the tests to report as skipped rather than pass
// without them.
struct PathNotRun {
    std::string name;
    std::string reason;
};

inline std::vector<PathNotRun> fastPathsNotRun()
{
    std::vector<PathNotRun> paths;
#if defined(OSTRELLINE_X86)
    if (!processorRunsAvx2())
        paths.push_back({"avx2", "the processor lacks AVX2, or the system does not save its registers"});
#endif
#if defined(OSTRELLINE_X86_64)
    if (!processorRunsAvx512())
        paths.push_back({"avx512", "the processor lacks AVX-512F or DQ, or the system does not save the mask and "
                                   "512-bit registers"});
#endif
    return paths;
}

inline EnginePathUnderTest plainPath()
{
    return {"plain", processStereoPlain, processStereoPlain, processChannelPlain};
}

} // namespace ostrelline::testing

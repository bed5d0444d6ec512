// The vectorised block loops, one set per instruction set. The dispatcher
// (dispatch.h) calls them; tests may call each directly, on a processor that
// has its instructions. Every one of them gives the results of
// processStereoPlain and processChannelPlain bit for bit, and the dither
// kernels those of the scalar dither (noise.h, mono.h), for every value.
#pragma once

#include "engine/cascade.h"
#include "engine/coefficients.h"
#include "engine/stereo.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define OSTRELLINE_X86 1
#endif
// The 512-bit path is for 64-bit builds only: the 32-bit one keeps its paths.
#if defined(__x86_64__)
#define OSTRELLINE_X86_64 1
#endif
#if defined(__aarch64__)
#define OSTRELLINE_NEON 1
#endif

// The entry points of one instruction set, Set being its name in the
// functions' names; wavefront.h defines them from the set's lane layouts.
#define OSTRELLINE_DECLARE_VECTOR_PATHS(Set)                                                                           \
    void processStereo##Set(StereoState& state, const EqCoefficients& coefficients, const float* inLeft,               \
                            const float* inRight, float* outLeft, float* outRight, std::int32_t frames);               \
    void processStereo##Set(StereoState& state, const EqCoefficients& coefficients, const double* inLeft,              \
                            const double* inRight, double* outLeft, double* outRight, std::int32_t frames);            \
    void processChannel##Set(ChannelState& state, const EqCoefficients& coefficients, const float* source,             \
                             float* destination, std::uint32_t frames, std::uint32_t stride);                          \
    /* y + ditherAmount(word, floatExponent(y)) rounded to float, frame by frame */                                    \
    void ditherToFloat##Set(const double* y, const std::uint32_t* words, float* out, std::int64_t frames);             \
    /* ditherPower(floatExponent(y)) and centredWord(word), frame by frame */                                          \
    void ditherFactors##Set(const double* y, const std::uint32_t* words, double* power, double* centred,               \
                            std::int64_t frames);

namespace ostrelline {

// The lane layout each path runs: doubles per vector, channels in them,
// vectors per group of stages, and the skew (a stage works on the frame
// kSkew steps behind the stage before it). The sources build their layouts
// from these, and the benchmark counts the operations of the same shapes.
struct LaneShape {
    int width;
    int channels;
    int vectors;
    int skew;
};

// Two vectors per group and a skew of two were the fastest on a core with
// full-width 256-bit pipes (CPUID family 25 model 1), for every path and
// block size, against: a skew of one or four, four vectors per group, one
// vector per group at skews of three to five, the two groups' steps
// interleaved in one loop, a step split in halves across loop turns, the
// three sections of a stage one step apart (the next step's sections then do
// not wait on this step's), the slews' products moved behind the band sum,
// each vector's stage run whole before the next vector's, the loop unrolled
// by the skew with the inputs of the coming steps in fixed slots, and the
// inputs of the coming steps held in memory instead of registers; and against
// the same code from clang, with the first scheduling pass and with tuning
// for that core. There a group step lasts about the chain through one stage
// whatever the shape: the core's scheduler fills with the step's waiting
// operations, so consecutive steps barely overlap, and the shapes that
// shorten the chain within a step either leave less work per step (more
// groups in turn) or need more live vectors than the sixteen registers and
// lose more to spills than they gain (the benchmark prints the relation).
// No core with a 128-bit datapath was at hand to measure; if one prefers
// other shapes, it takes its own path.
inline constexpr LaneShape kSse2StereoShape{2, 2, 2, 2};
inline constexpr LaneShape kSse2MonoShape{2, 1, 2, 2};
inline constexpr LaneShape kAvx2StereoShape{4, 2, 2, 2};
inline constexpr LaneShape kAvx2MonoShape{4, 1, 2, 2};
// With eight lanes one group holds all eight stages of both channels in two
// vectors, the shape the 256-bit one-channel kernel runs: on a core with
// full-width 512-bit pipes (CPUID family 26 model 2) that nearly halves the
// stereo frame against AVX2 at 512 frames; a skew of three was as fast there
// and slower at 32 frames, a skew of one and one vector per group of four
// stages (two groups in turn) slower everywhere. The one-channel kernel's eight stages fit one
// vector; its step is then half the window, and a skew of three (its chain
// spread over three steps) was faster there than two, four or one.
inline constexpr LaneShape kAvx512StereoShape{8, 2, 2, 2};
inline constexpr LaneShape kAvx512MonoShape{8, 1, 1, 3};
// No ARM core is here to time; the shape is the one LLVM's scheduling models
// of the cores it is for (Cortex-A57's, which it also uses for A72, A76 and
// Neoverse N1, and TSV110's, whose two vector pipes are 128 bits wide like
// A76's) put at the vector pipes' bound: two vectors per group with a skew
// of one to three steps. Four vectors per group spill a quarter of their
// values even with 32 registers and win nothing; eight spill half.
inline constexpr LaneShape kNeonStereoShape{2, 2, 2, 2};
inline constexpr LaneShape kNeonMonoShape{2, 1, 2, 2};

#if defined(OSTRELLINE_X86)
OSTRELLINE_DECLARE_VECTOR_PATHS(Sse2)
OSTRELLINE_DECLARE_VECTOR_PATHS(Avx2)
#endif
#if defined(OSTRELLINE_X86_64)
OSTRELLINE_DECLARE_VECTOR_PATHS(Avx512)
#endif
#if defined(OSTRELLINE_NEON)
OSTRELLINE_DECLARE_VECTOR_PATHS(Neon)
#endif

} // namespace ostrelline

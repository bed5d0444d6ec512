#include "core_figures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace ostrelline::bench {

namespace {

#if defined(__x86_64__)
constexpr long kRounds = 200000;
constexpr int kAttempts = 40; // the fastest attempt is the one least disturbed by the rest of the machine

// One instruction on twelve registers (independent) or twelve times on one
// (dependent), written out so that the compiler can neither reorder nor
// merge them. Every register starts at zero: no subnormal operand slows a
// multiplication.
#define OSTRELLINE_TWELVE(op, r, a, b)                                                                                 \
    op(r, a, b, 0) op(r, a, b, 1) op(r, a, b, 2) op(r, a, b, 3) op(r, a, b, 4) op(r, a, b, 5) op(r, a, b, 6)           \
        op(r, a, b, 7) op(r, a, b, 8) op(r, a, b, 9) op(r, a, b, 10) op(r, a, b, 11)
#define OSTRELLINE_VEX(r, ins, unused, k) ins " %%" r "12, %%" r #k ", %%" r #k "\n\t"
#define OSTRELLINE_SSE(r, ins, unused, k) ins " %%" r "12, %%" r #k "\n\t"
#define OSTRELLINE_CLEAR(r, ins, unused, k) ins " %%" r #k ", %%" r #k ", %%" r #k "\n\t"
#define OSTRELLINE_CLOBBERS                                                                                            \
    "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",         \
        "xmm13", "r8", "memory", "cc"

// Loop bodies: twelve operations, independent on twelve registers or
// dependent on one, optionally with six stores between them.
#define OSTRELLINE_ONE(r, ins, unused, k) ins " %%" r "12, %%" r "0, %%" r "0\n\t"
#define OSTRELLINE_ONE_SSE(r, ins, unused, k) ins " %%" r "12, %%" r "0\n\t"

#define OSTRELLINE_LOOP(name, clear, body, after)                                                                      \
    double name(double* scratch)                                                                                       \
    {                                                                                                                  \
        long n = kRounds;                                                                                              \
        const auto start = std::chrono::steady_clock::now();                                                           \
        __asm__ __volatile__(clear "1:\n\t" body "dec %0\n\tjnz 1b\n\t" after                                          \
                             : "+r"(n)                                                                                 \
                             : "r"(scratch)                                                                            \
                             : OSTRELLINE_CLOBBERS);                                                                   \
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();                        \
    }

#define OSTRELLINE_CLEAR_AVX                                                                                           \
    OSTRELLINE_TWELVE(OSTRELLINE_CLEAR, "ymm", "vxorpd", 0)                                                            \
    "vxorpd %%ymm12, %%ymm12, %%ymm12\n\t"                                                                             \
    "vxorpd %%ymm13, %%ymm13, %%ymm13\n\t"
#define OSTRELLINE_CLEAR_SSE                                                                                           \
    "xorpd %%xmm0, %%xmm0\n\txorpd %%xmm1, %%xmm1\n\txorpd %%xmm2, %%xmm2\n\txorpd %%xmm3, %%xmm3\n\t"                 \
    "xorpd %%xmm4, %%xmm4\n\txorpd %%xmm5, %%xmm5\n\txorpd %%xmm6, %%xmm6\n\txorpd %%xmm7, %%xmm7\n\t"                 \
    "xorpd %%xmm8, %%xmm8\n\txorpd %%xmm9, %%xmm9\n\txorpd %%xmm10, %%xmm10\n\txorpd %%xmm11, %%xmm11\n\t"             \
    "xorpd %%xmm12, %%xmm12\n\txorpd %%xmm13, %%xmm13\n\t"
#define OSTRELLINE_SIX_STORES(ins, r)                                                                                  \
    ins " %%" r "13, (%1)\n\t" ins " %%" r "13, 64(%1)\n\t" ins " %%" r "13, 128(%1)\n\t" ins " %%" r                  \
        "13, 192(%1)\n\t" ins " %%" r "13, 256(%1)\n\t" ins " %%" r "13, 320(%1)\n\t"

#define OSTRELLINE_INTEGER(r, ins, unused, k) "add $1, %%r8\n\t"
// The clock: twelve dependent integer additions take twelve cycles on every
// x86-64 core.
OSTRELLINE_LOOP(integerChain, "", OSTRELLINE_TWELVE(OSTRELLINE_INTEGER, "", "", 0), "")
#define OSTRELLINE_AVX_DONE "vzeroupper\n\t"
// The pipe loops of one VEX or EVEX width: prefixAdds, prefixMuls,
// prefixAddChain, prefixMulChain and prefixAddsAndStores. The VEX clearing of
// the 256-bit registers clears all of the 512-bit ones too.
#define OSTRELLINE_PIPE_LOOPS(prefix, r)                                                                               \
    OSTRELLINE_LOOP(prefix##Adds, OSTRELLINE_CLEAR_AVX, OSTRELLINE_TWELVE(OSTRELLINE_VEX, r, "vaddpd", 1),             \
                    OSTRELLINE_AVX_DONE)                                                                               \
    OSTRELLINE_LOOP(prefix##Muls, OSTRELLINE_CLEAR_AVX, OSTRELLINE_TWELVE(OSTRELLINE_VEX, r, "vmulpd", 1),             \
                    OSTRELLINE_AVX_DONE)                                                                               \
    OSTRELLINE_LOOP(prefix##AddChain, OSTRELLINE_CLEAR_AVX, OSTRELLINE_TWELVE(OSTRELLINE_ONE, r, "vaddpd", 0),         \
                    OSTRELLINE_AVX_DONE)                                                                               \
    OSTRELLINE_LOOP(prefix##MulChain, OSTRELLINE_CLEAR_AVX, OSTRELLINE_TWELVE(OSTRELLINE_ONE, r, "vmulpd", 0),         \
                    OSTRELLINE_AVX_DONE)                                                                               \
    OSTRELLINE_LOOP(prefix##AddsAndStores, OSTRELLINE_CLEAR_AVX,                                                       \
                    OSTRELLINE_TWELVE(OSTRELLINE_VEX, r, "vaddpd", 1) OSTRELLINE_SIX_STORES("vmovupd", r),             \
                    OSTRELLINE_AVX_DONE)
OSTRELLINE_PIPE_LOOPS(avx, "ymm")
// The window: twelve dependent multiplications, then twelve times k
// additions that wait on them, then twelve more multiplications on a chain of
// their own. While the core still takes the second chain in before the first
// is through, a round lasts one chain; once the waiting additions fill its
// window, the chains run one after the other.
#define OSTRELLINE_WAITING(r, ins, unused, k) ins " %%" r "12, %%" r "0, %%" r "13\n\t"
#define OSTRELLINE_SECOND(r, ins, unused, k) ins " %%" r "12, %%" r "1, %%" r "1\n\t"
#define OSTRELLINE_WAITING_12(r) OSTRELLINE_TWELVE(OSTRELLINE_WAITING, r, "vaddpd", 0)
#define OSTRELLINE_WINDOW_LOOP(name, r, waiting)                                                                       \
    OSTRELLINE_LOOP(name, OSTRELLINE_CLEAR_AVX,                                                                        \
                    OSTRELLINE_TWELVE(OSTRELLINE_ONE, r, "vmulpd", 0)                                                  \
                        waiting OSTRELLINE_TWELVE(OSTRELLINE_SECOND, r, "vmulpd", 0),                                  \
                    OSTRELLINE_AVX_DONE)
#define OSTRELLINE_WAITING_24(r) OSTRELLINE_WAITING_12(r) OSTRELLINE_WAITING_12(r)
#define OSTRELLINE_WAITING_48(r) OSTRELLINE_WAITING_24(r) OSTRELLINE_WAITING_24(r)
// The window loops of one width, prefix0 to prefix120 by the waiting
// additions, and their list, prefixLoops.
#define OSTRELLINE_WINDOW_LOOPS(prefix, r)                                                                             \
    OSTRELLINE_WINDOW_LOOP(prefix##0, r, "")                                                                           \
    OSTRELLINE_WINDOW_LOOP(prefix##12, r, OSTRELLINE_WAITING_12(r))                                                    \
    OSTRELLINE_WINDOW_LOOP(prefix##24, r, OSTRELLINE_WAITING_24(r))                                                    \
    OSTRELLINE_WINDOW_LOOP(prefix##36, r, OSTRELLINE_WAITING_24(r) OSTRELLINE_WAITING_12(r))                           \
    OSTRELLINE_WINDOW_LOOP(prefix##48, r, OSTRELLINE_WAITING_48(r))                                                    \
    OSTRELLINE_WINDOW_LOOP(prefix##60, r, OSTRELLINE_WAITING_48(r) OSTRELLINE_WAITING_12(r))                           \
    OSTRELLINE_WINDOW_LOOP(prefix##72, r, OSTRELLINE_WAITING_48(r) OSTRELLINE_WAITING_24(r))                           \
    OSTRELLINE_WINDOW_LOOP(prefix##84, r, OSTRELLINE_WAITING_48(r) OSTRELLINE_WAITING_24(r) OSTRELLINE_WAITING_12(r))  \
    OSTRELLINE_WINDOW_LOOP(prefix##96, r, OSTRELLINE_WAITING_48(r) OSTRELLINE_WAITING_48(r))                           \
    OSTRELLINE_WINDOW_LOOP(prefix##108, r, OSTRELLINE_WAITING_48(r) OSTRELLINE_WAITING_48(r) OSTRELLINE_WAITING_12(r)) \
    OSTRELLINE_WINDOW_LOOP(prefix##120, r, OSTRELLINE_WAITING_48(r) OSTRELLINE_WAITING_48(r) OSTRELLINE_WAITING_24(r)) \
    double (*const prefix##Loops[])(double*) = {                                                                       \
        prefix##0,  prefix##12, prefix##24, prefix##36,  prefix##48, prefix##60,                                       \
        prefix##72, prefix##84, prefix##96, prefix##108, prefix##120};
OSTRELLINE_WINDOW_LOOPS(window, "ymm")

// The same at 512 bits; the assembler needs no target for them.
OSTRELLINE_PIPE_LOOPS(avx512, "zmm")
OSTRELLINE_WINDOW_LOOPS(window512, "zmm")

OSTRELLINE_LOOP(sseAdds, OSTRELLINE_CLEAR_SSE, OSTRELLINE_TWELVE(OSTRELLINE_SSE, "xmm", "addpd", 1), "")
OSTRELLINE_LOOP(sseMuls, OSTRELLINE_CLEAR_SSE, OSTRELLINE_TWELVE(OSTRELLINE_SSE, "xmm", "mulpd", 1), "")
OSTRELLINE_LOOP(sseAddChain, OSTRELLINE_CLEAR_SSE, OSTRELLINE_TWELVE(OSTRELLINE_ONE_SSE, "xmm", "addpd", 0), "")
OSTRELLINE_LOOP(sseMulChain, OSTRELLINE_CLEAR_SSE, OSTRELLINE_TWELVE(OSTRELLINE_ONE_SSE, "xmm", "mulpd", 0), "")
OSTRELLINE_LOOP(sseAddsAndStores, OSTRELLINE_CLEAR_SSE,
                OSTRELLINE_TWELVE(OSTRELLINE_SSE, "xmm", "addpd", 1) OSTRELLINE_SIX_STORES("movupd", "xmm"), "")

// Cycles per round of twelve operations of each loop, the fastest of several
// attempts, counted against a round of the integer chain timed in the same
// attempt (so that the clock the core happens to run at cancels out). The
// loops take turns within each attempt, so that a burst of other work on the
// machine (or on this core's other thread) slows all of them alike rather
// than one of them.
template <int kLoops>
void cyclesPerRound(double (*const (&loops)[kLoops])(double*), double (&cycles)[kLoops])
{
    alignas(64) static double scratch[64];
    double clock = 0.0, best[kLoops] = {};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const double round = integerChain(scratch);
        if (attempt == 0 || round < clock)
            clock = round;
        for (int i = 0; i < kLoops; ++i) {
            const double seconds = loops[i](scratch);
            if (attempt == 0 || seconds < best[i])
                best[i] = seconds;
        }
    }
    for (int i = 0; i < kLoops; ++i)
        cycles[i] = 12.0 * best[i] / clock;
}

VectorPipes measurePipes(double (*adds)(double*), double (*muls)(double*), double (*addChain)(double*),
                         double (*mulChain)(double*), double (*addsAndStores)(double*))
{
    double (*const loops[])(double*) = {adds, muls, addChain, mulChain, addsAndStores};
    double cycles[5];
    cyclesPerRound(loops, cycles);
    VectorPipes pipes;
    pipes.addsPerCycle = 12.0 / cycles[0];
    pipes.mulsPerCycle = 12.0 / cycles[1];
    pipes.addLatency = cycles[2] / 12.0;
    pipes.mulLatency = cycles[3] / 12.0;
    pipes.addsPerCycleWithStores = 12.0 / cycles[4];
    // Six stores beside twelve additions: if they took add slots the round
    // would last half as long again; a quarter is the margin for noise.
    pipes.storesShareAddPipes = cycles[4] > cycles[0] * 1.25;
    return pipes;
}

// The first round that lasts a quarter of a chain longer than the one with
// nothing waiting: there the first chain, the additions waiting on it and the
// second chain's first operation (12 i + 13) no longer fit, while in the
// round before (12 i + 1) they did. The middle of the two.
template <int kLoops>
double measureWaitingWindow(double (*const (&loops)[kLoops])(double*))
{
    double cycles[kLoops];
    cyclesPerRound(loops, cycles);
    for (int i = 1; i < kLoops; ++i)
        if (cycles[i] > cycles[0] * 1.25)
            return 12.0 * i + 7.0;
    return 0.0;
}
#endif

std::string cpuidOf()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line, family, model;
    while (std::getline(info, line) && (family.empty() || model.empty())) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (key == "cpu family" && family.empty())
            family = value;
        else if (key == "model" && model.empty())
            model = value;
    }
    return family.empty() ? "unknown" : "family " + family + " model " + model;
}

} // namespace

double measuredGigahertz()
{
#if defined(__x86_64__) || defined(__i386__)
    double best = 0.0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const long rounds = 2000000;
        unsigned long x = 0;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < rounds; ++i)
            __asm__ __volatile__("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                                 "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                                 : "+r"(x));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(x);
        const double ghz = 8.0 * static_cast<double>(rounds) / seconds * 1e-9;
        if (ghz > best)
            best = ghz;
    }
    return best;
#else
    return 0.0;
#endif
}

CoreFigures measureCore(double gigahertz)
{
    CoreFigures core;
    core.cpuid = cpuidOf();
    core.gigahertz = gigahertz;
#if defined(__x86_64__)
    core.sse = measurePipes(sseAdds, sseMuls, sseAddChain, sseMulChain, sseAddsAndStores);
    if (__builtin_cpu_supports("avx2")) {
        core.avx = measurePipes(avxAdds, avxMuls, avxAddChain, avxMulChain, avxAddsAndStores);
        core.avx.waitingWindow = measureWaitingWindow(windowLoops);
    }
    if (__builtin_cpu_supports("avx512f")) {
        core.avx512 = measurePipes(avx512Adds, avx512Muls, avx512AddChain, avx512MulChain, avx512AddsAndStores);
        core.avx512.waitingWindow = measureWaitingWindow(window512Loops);
    }
#endif
    return core;
}

} // namespace ostrelline::bench

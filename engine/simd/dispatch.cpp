#include "dispatch.h"

#include "engine/mono.h"
#include "engine/stereo.h"
#include "vector_paths.h"

#include <atomic>
#include <cstdint>
#include <iterator>

#if defined(OSTRELLINE_X86)
#include <cpuid.h>
#endif

namespace ostrelline {

namespace {

#if defined(OSTRELLINE_X86)
// AVX2 needs the processor's flag and the system's promise to save the
// 256-bit registers across context switches (XCR0 bits 1 and 2).
bool processorRunsAvx2()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((ecx & osxsave) == 0 || (ecx & avx) == 0)
        return false;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__ __volatile__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 0x6u) != 0x6u)
        return false;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const unsigned avx2 = 1u << 5;
    return (ebx & avx2) != 0;
}
#endif

#if defined(OSTRELLINE_X86_64)
// The 512-bit path uses AVX-512F and DQ (and AVX2 beside them), and needs
// the system to save the mask registers and all of every 512-bit register
// (XCR0 bits 5, 6 and 7) besides the 256-bit state.
bool processorRunsAvx512()
{
    if (!processorRunsAvx2())
        return false;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__ __volatile__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    const unsigned state = 0x6u | 0xE0u;
    if ((xcr0Low & state) != state)
        return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const unsigned avx512f = 1u << 16, avx512dq = 1u << 17;
    return (ebx & avx512f) != 0 && (ebx & avx512dq) != 0;
}
#endif

bool detectAvailable(EnginePath path)
{
    switch (path) {
    case EnginePath::plain:
        return true;
#if defined(OSTRELLINE_X86)
    // Every build for x86 already assumes SSE2 (the 32-bit one does its
    // double arithmetic in it).
    case EnginePath::sse2:
        return true;
    case EnginePath::avx2:
        return processorRunsAvx2();
#else
    case EnginePath::sse2:
    case EnginePath::avx2:
        return false;
#endif
#if defined(OSTRELLINE_X86_64)
    case EnginePath::avx512:
        return processorRunsAvx512();
#else
    case EnginePath::avx512:
        return false;
#endif
    // Advanced SIMD is part of every aarch64 processor.
    case EnginePath::neon:
#if defined(OSTRELLINE_NEON)
        return true;
#else
        return false;
#endif
    }
    return false;
}

constexpr int kPathCount = static_cast<int>(std::size(kEnginePaths));

// kEnginePaths lists the paths slowest first, and the widest one the
// processor and the system run is chosen, for the stereo loops and the
// one-channel kernel alike. On the one core with AVX-512 measured (CPUID
// family 26 model 2, full-width 512-bit pipes) the 512-bit path beat AVX2 in
// every case of the benchmark: about 1.9 times at 512 stereo frames, 1.5 at
// 32, 1.5 for the one-channel kernel. A core that the benchmark shows slower
// with it (one that splits 512-bit operations in halves, or lowers its clock
// for them) is to be recognised in detectAvailable by its CPUID family and
// model, and keep AVX2; none is known yet.
struct Availability {
    bool path[kPathCount] = {};
    EnginePath best = EnginePath::plain;
    Availability()
    {
        for (int i = 0; i < kPathCount; ++i) {
            path[i] = detectAvailable(kEnginePaths[i]);
            if (path[i])
                best = kEnginePaths[i];
        }
    }
};

// Probed while the library loads, not on the first audio block: the probe's
// instructions can cost microseconds under a hypervisor. Not a function-local
// static: the lock of its guard is one the Windows runtime never gives back,
// and it would stay behind after each unload. Read before the probe (from
// another file's static initialiser), it names plain the best path, which is
// right everywhere.
const Availability probed;

constexpr int kNotChosen = -1;
std::atomic<int> chosenPath{kNotChosen};

} // namespace

const char* enginePathName(EnginePath path)
{
    switch (path) {
    case EnginePath::plain:
        return "plain";
    case EnginePath::sse2:
        return "sse2";
    case EnginePath::avx2:
        return "avx2";
    case EnginePath::avx512:
        return "avx512";
    case EnginePath::neon:
        return "neon";
    }
    return "?";
}

bool enginePathAvailable(EnginePath path)
{
    for (int i = 0; i < kPathCount; ++i)
        if (kEnginePaths[i] == path)
            return probed.path[i];
    return false;
}

EnginePath bestEnginePath()
{
    return probed.best;
}

EnginePath enginePath()
{
    const int chosen = chosenPath.load(std::memory_order_relaxed);
    return chosen == kNotChosen ? probed.best : static_cast<EnginePath>(chosen);
}

bool selectEnginePath(EnginePath path)
{
    if (!enginePathAvailable(path))
        return false;
    chosenPath.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

namespace {

template <class Sample>
void stereoOn(EnginePath path, StereoState& state, const EqCoefficients& coefficients, const Sample* inLeft,
              const Sample* inRight, Sample* outLeft, Sample* outRight, std::int32_t frames)
{
    switch (path) {
#if defined(OSTRELLINE_X86_64)
    case EnginePath::avx512:
        return processStereoAvx512(state, coefficients, inLeft, inRight, outLeft, outRight, frames);
#endif
#if defined(OSTRELLINE_X86)
    case EnginePath::avx2:
        return processStereoAvx2(state, coefficients, inLeft, inRight, outLeft, outRight, frames);
    case EnginePath::sse2:
        return processStereoSse2(state, coefficients, inLeft, inRight, outLeft, outRight, frames);
#endif
#if defined(OSTRELLINE_NEON)
    case EnginePath::neon:
        return processStereoNeon(state, coefficients, inLeft, inRight, outLeft, outRight, frames);
#endif
    default:
        return processStereoPlain(state, coefficients, inLeft, inRight, outLeft, outRight, frames);
    }
}

} // namespace

void processStereoOn(EnginePath path, StereoState& state, const EqCoefficients& coefficients, const float* inLeft,
                     const float* inRight, float* outLeft, float* outRight, std::int32_t frames)
{
    stereoOn(path, state, coefficients, inLeft, inRight, outLeft, outRight, frames);
}

void processStereoOn(EnginePath path, StereoState& state, const EqCoefficients& coefficients, const double* inLeft,
                     const double* inRight, double* outLeft, double* outRight, std::int32_t frames)
{
    stereoOn(path, state, coefficients, inLeft, inRight, outLeft, outRight, frames);
}

void processChannelOn(EnginePath path, ChannelState& state, const EqCoefficients& coefficients, const float* source,
                      float* destination, std::uint32_t frames, std::uint32_t stride)
{
    switch (path) {
#if defined(OSTRELLINE_X86_64)
    case EnginePath::avx512:
        return processChannelAvx512(state, coefficients, source, destination, frames, stride);
#endif
#if defined(OSTRELLINE_X86)
    case EnginePath::avx2:
        return processChannelAvx2(state, coefficients, source, destination, frames, stride);
    case EnginePath::sse2:
        return processChannelSse2(state, coefficients, source, destination, frames, stride);
#endif
#if defined(OSTRELLINE_NEON)
    case EnginePath::neon:
        return processChannelNeon(state, coefficients, source, destination, frames, stride);
#endif
    default:
        return processChannelPlain(state, coefficients, source, destination, frames, stride);
    }
}

void processStereo(StereoState& state, const EqCoefficients& coefficients, const float* inLeft, const float* inRight,
                   float* outLeft, float* outRight, std::int32_t frames)
{
    processStereoOn(enginePath(), state, coefficients, inLeft, inRight, outLeft, outRight, frames);
}

void processStereo(StereoState& state, const EqCoefficients& coefficients, const double* inLeft, const double* inRight,
                   double* outLeft, double* outRight, std::int32_t frames)
{
    processStereoOn(enginePath(), state, coefficients, inLeft, inRight, outLeft, outRight, frames);
}

void processChannel(ChannelState& state, const EqCoefficients& coefficients, const float* source, float* destination,
                    std::uint32_t frames, std::uint32_t stride)
{
    processChannelOn(enginePath(), state, coefficients, source, destination, frames, stride);
}

} // namespace ostrelline

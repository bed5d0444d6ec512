// The one floating-point environment every result of ours is computed in,
// whatever the host thread happens to have set.
//
// Hosts differ: Windows starts every x64 thread with the x87 unit at 53-bit
// precision, some hosts switch the rounding mode or flush subnormals to zero,
// and a mingw program's main thread runs at 64 bits. The C library's pow runs
// on the x87 unit under mingw on both bitnesses, and the Audio Unit dither
// forms long doubles on the x87 unit everywhere, so without this the set-up
// and the dither follow the host thread and the output is not the same bits on
// every thread. The scope sets round-to-nearest in both units, 64-bit x87
// precision, every exception masked and no flush-to-zero or denormals-are-zero
// (the guard keeps subnormals out anyway), and puts the host's exact control
// words back when it ends. Meant for whole blocks and set-ups, never per
// sample: the loads of the control registers cost a few dozen cycles.
//
// On 64-bit ARM the one control register is FPCR, and a host may have set its
// rounding mode or flush-to-zero (some audio hosts do, for speed): the scope
// sets round to nearest, no flush-to-zero, NaNs propagated rather than made
// default, and no exception traps, the same arithmetic as on x86.
#pragma once

#if defined(__aarch64__)
#include <cstdint>
#elif !(defined(__x86_64__) || defined(__i386__))
#include <cfenv>
#endif

namespace ostrelline {

#if defined(__x86_64__) || defined(__i386__)

class FloatEnvironmentScope {
public:
    // MXCSR: all six exceptions masked, round to nearest, FTZ and DAZ off.
    static constexpr unsigned kOurSseControl = 0x1F80u;
    static constexpr unsigned kSseControlMask = 0xFFC0u; // everything but the sticky status flags
    // x87: all exceptions masked, 64-bit precision, round to nearest.
    static constexpr unsigned short kOurX87Control = 0x037F;

    FloatEnvironmentScope()
    {
        __asm__ __volatile__("stmxcsr %0" : "=m"(hostSse_) : : "memory");
        __asm__ __volatile__("fnstcw %0" : "=m"(hostX87_) : : "memory");
        const unsigned ours = (hostSse_ & ~kSseControlMask) | kOurSseControl;
        changedSse_ = ours != hostSse_;
        changedX87_ = hostX87_ != kOurX87Control;
        if (changedSse_)
            __asm__ __volatile__("ldmxcsr %0" : : "m"(ours) : "memory");
        if (changedX87_)
            __asm__ __volatile__("fldcw %0" : : "m"(kOurX87Control) : "memory");
    }

    ~FloatEnvironmentScope()
    {
        if (changedSse_)
            __asm__ __volatile__("ldmxcsr %0" : : "m"(hostSse_) : "memory");
        if (changedX87_)
            __asm__ __volatile__("fldcw %0" : : "m"(hostX87_) : "memory");
    }

    FloatEnvironmentScope(const FloatEnvironmentScope&) = delete;
    FloatEnvironmentScope& operator=(const FloatEnvironmentScope&) = delete;

private:
    unsigned hostSse_ = 0;
    unsigned short hostX87_ = 0;
    bool changedSse_ = false;
    bool changedX87_ = false;
};

#elif defined(__aarch64__)

class FloatEnvironmentScope {
public:
    // The FPCR fields that change results or raise traps, all zero in ours:
    // FIZ, AH and NEP (bits 0-2, the alternative floating-point behaviour),
    // the trap enables (8-12, 15), FZ16 (19), the rounding mode (22-23,
    // zero is to nearest), FZ (24) and DN (25).
    static constexpr std::uint64_t kFpcrControlMask =
        0x7u | (0x1Fu << 8) | (1u << 15) | (1u << 19) | (0x3u << 22) | (1u << 24) | (1u << 25);

    FloatEnvironmentScope()
    {
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(hostFpcr_) : : "memory");
        const std::uint64_t ours = hostFpcr_ & ~kFpcrControlMask;
        changed_ = ours != hostFpcr_;
        if (changed_)
            __asm__ __volatile__("msr fpcr, %0" : : "r"(ours) : "memory");
    }

    ~FloatEnvironmentScope()
    {
        if (changed_)
            __asm__ __volatile__("msr fpcr, %0" : : "r"(hostFpcr_) : "memory");
    }

    FloatEnvironmentScope(const FloatEnvironmentScope&) = delete;
    FloatEnvironmentScope& operator=(const FloatEnvironmentScope&) = delete;

private:
    std::uint64_t hostFpcr_ = 0;
    bool changed_ = false;
};

#else

// Elsewhere the rounding mode is all the standard lets us set.
class FloatEnvironmentScope {
public:
    FloatEnvironmentScope() : hostRounding_(std::fegetround())
    {
        if (hostRounding_ != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~FloatEnvironmentScope()
    {
        if (hostRounding_ != FE_TONEAREST)
            std::fesetround(hostRounding_);
    }
    FloatEnvironmentScope(const FloatEnvironmentScope&) = delete;
    FloatEnvironmentScope& operator=(const FloatEnvironmentScope&) = delete;

private:
    int hostRounding_;
};

#endif

} // namespace ostrelline

// The control words of the floating-point units as a host thread may leave
// them, set and read back by the test hosts.
#pragma once

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace reliability {

struct HostEnvironment {
    const char* name;
    int rounding;                // FE_TONEAREST, FE_TOWARDZERO, ...
    unsigned short x87Precision; // the precision-control field: 0 (24-bit), 2 (53-bit), 3 (64-bit)
    bool flushToZero = false;    // FPCR's FZ on 64-bit ARM
};

#if defined(__aarch64__)
// Every rounding mode, and flush-to-zero, which hosts set for speed, alone
// and with a directed rounding.
inline constexpr HostEnvironment kHostEnvironments[] = {
    {"flush-to-zero", FE_TONEAREST, 3, true},
    {"toward-zero", FE_TOWARDZERO, 3},
    {"upward", FE_UPWARD, 3},
    {"downward", FE_DOWNWARD, 3},
    {"downward-flush-to-zero", FE_DOWNWARD, 3, true},
};
#else
// What a fresh Windows thread has (53-bit x87), what some hosts set, and
// every rounding mode at 64-bit precision.
inline constexpr HostEnvironment kHostEnvironments[] = {
    {"x87-53-bit", FE_TONEAREST, 2}, {"x87-24-bit", FE_TONEAREST, 0}, {"toward-zero", FE_TOWARDZERO, 3},
    {"upward", FE_UPWARD, 3},        {"downward", FE_DOWNWARD, 3},    {"53-bit-toward-zero", FE_TOWARDZERO, 2},
};
#endif

// The default: round to nearest, 64-bit x87 precision.
inline constexpr HostEnvironment kDefaultEnvironment = {"default", FE_TONEAREST, 3};

// A value as a host's automation sends it: a double that falls between two
// floats, so that the rounding mode in force decides which of the two it
// becomes. Made by the caller in the default environment, before the host's
// thread sets its own.
inline double betweenFloats(int step, int parameter)
{
    return ((step * 7 + parameter * 3) % 17 + 1.0 / 3.0) / 17.0;
}

struct ControlWords {
    unsigned sse = 0; // MXCSR without its sticky status flags
    unsigned short x87 = 0;
    std::uint64_t fpcr = 0;
    bool operator==(const ControlWords& other) const
    {
        return sse == other.sse && x87 == other.x87 && fpcr == other.fpcr;
    }
};

#if defined(__aarch64__)
constexpr std::uint64_t kFpcrFlushToZero = 1u << 24;
#endif

inline ControlWords controlWords()
{
    ControlWords words;
#if defined(__x86_64__) || defined(__i386__)
    __asm__ __volatile__("stmxcsr %0" : "=m"(words.sse));
    __asm__ __volatile__("fnstcw %0" : "=m"(words.x87));
    words.sse &= ~0x3Fu;
#elif defined(__aarch64__)
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(words.fpcr));
#else
    words.sse = static_cast<unsigned>(std::fegetround());
#endif
    return words;
}

// On the calling thread only.
inline void enterEnvironment(const HostEnvironment& environment)
{
    std::fesetround(environment.rounding);
#if defined(__x86_64__) || defined(__i386__)
    unsigned short x87;
    __asm__ __volatile__("fnstcw %0" : "=m"(x87));
    x87 = static_cast<unsigned short>((x87 & ~0x0300u) | (environment.x87Precision << 8));
    __asm__ __volatile__("fldcw %0" : : "m"(x87));
#elif defined(__aarch64__)
    std::uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    fpcr = environment.flushToZero ? fpcr | kFpcrFlushToZero : fpcr & ~kFpcrFlushToZero;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
}

// What a host-side render in one environment records: the blocks in each
// sample size, the texts of values and the values read back from them, and
// whether the host's control words were as it left them after every call.
struct RenderedIn {
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<std::string> texts;
    std::vector<double> parsed;
    bool controlWordsKept = true;
};

// render(environment) on a thread of its own, in the default environment and
// in every host environment: the same bits and texts every time, and the
// host's control words kept.
template <class Render>
void expectEveryHostEnvironmentLikeTheDefault(Render render)
{
    const RenderedIn reference = render(kDefaultEnvironment);
    ASSERT_TRUE(reference.controlWordsKept);
    ASSERT_FALSE(reference.floats.empty());
    for (const HostEnvironment& environment : kHostEnvironments) {
        SCOPED_TRACE(environment.name);
        const RenderedIn rendered = render(environment);
        EXPECT_TRUE(rendered.controlWordsKept);
        ASSERT_EQ(rendered.floats.size(), reference.floats.size());
        ASSERT_EQ(rendered.doubles.size(), reference.doubles.size());
        EXPECT_EQ(0, std::memcmp(rendered.floats.data(), reference.floats.data(), reference.floats.size() * 4));
        EXPECT_EQ(0, std::memcmp(rendered.doubles.data(), reference.doubles.data(), reference.doubles.size() * 8));
        EXPECT_EQ(rendered.texts, reference.texts);
        EXPECT_EQ(rendered.parsed, reference.parsed);
    }
}

} // namespace reliability

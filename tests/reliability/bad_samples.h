// A bad sample in the middle of a block (NaN, an infinity, a huge finite
// value), as both front ends are checked with it: it may damage that block's
// output from that sample on, in the channels it reached only, and the next
// block is clean again. The oracle is a second instance seeded alike (srand
// before each open) that gets the same audio without the bad sample:
// everything the bad sample cannot reach must match it bit for bit.
#pragma once

#include "signals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace reliability {

constexpr int kBadBlock = 512;
constexpr int kBadFrame = 200;
constexpr double kBadAmplitude = 0.5;
// The largest gain is 1.5^4; eight times the input's peak leaves room for the
// restart transient and still tells recovered audio from leftovers of a
// huge value.
constexpr double kRecoveredBound = 8.0 * kBadAmplitude;
// Boosts, so that a huge sample overflows the memories.
constexpr float kBadSampleSettings[4] = {1.0f, 0.2f, 0.9f, 1.0f};

enum class Reach { left, right, both };

struct BadSample {
    const char* name;
    double floatValue;  // sent as a 32-bit sample
    double doubleValue; // sent as a 64-bit sample
    // Whether it puts the filter memories beyond any audio level (in that
    // format, at these boosting settings): then the engine's recovery clears
    // them and the next block holds only the new audio.
    bool floatCleared;
    bool doubleCleared;
};

inline const BadSample kBadSamples[] = {
    {"NaN", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), true, true},
    {"PlusInfinity", HUGE_VAL, HUGE_VAL, true, true},
    {"MinusInfinity", -HUGE_VAL, -HUGE_VAL, true, true},
    {"LargestFinite", FLT_MAX, DBL_MAX, true, true},
    {"HugeFinite", 1e30, 1e300, true, true},
    // Loud, but a level a mix bus can reach: it rings out as any signal does.
    {"Loud", 1e4, 1e4, false, false},
};

struct BadSampleCase {
    BadSample sample;
    Reach reach;
    bool doubles;
};

// Every sample in every reach, in both formats; or, for a front end whose
// channels each run on their own (the Audio Unit's kernels), 32-bit samples
// with the reaches taken in turn, so that each reach still comes up.
inline std::vector<BadSampleCase> allBadSampleCases()
{
    std::vector<BadSampleCase> cases;
    for (bool doubles : {false, true})
        for (const BadSample& sample : kBadSamples)
            for (Reach reach : {Reach::left, Reach::right, Reach::both})
                cases.push_back({sample, reach, doubles});
    return cases;
}

inline std::vector<BadSampleCase> floatBadSampleCasesInTurn()
{
    constexpr Reach kReaches[] = {Reach::left, Reach::right, Reach::both};
    std::vector<BadSampleCase> cases;
    for (const BadSample& sample : kBadSamples)
        cases.push_back({sample, kReaches[cases.size() % 3], false});
    return cases;
}

inline std::string badSampleCaseName(const ::testing::TestParamInfo<BadSampleCase>& info)
{
    const Reach reach = info.param.reach;
    const char* where = reach == Reach::left ? "Left" : reach == Reach::right ? "Right" : "Both";
    return std::string(info.param.doubles ? "Double" : "Float") + info.param.sample.name + "In" + where;
}

// Four blocks of noise through the reference (process(false, ...)) and the
// subject (process(true, ...)), each call one stereo block of kBadBlock
// frames; the subject's second block has the bad sample at kBadFrame.
template <typename Sample, class Process>
void expectDamageStaysInItsChannelAndBlock(const BadSampleCase& c, Process process)
{
    const double bad = c.doubles ? c.sample.doubleValue : c.sample.floatValue;
    const bool cleared = c.doubles ? c.sample.doubleCleared : c.sample.floatCleared;
    SignalSource leftSource(Signal::noise, 7), rightSource(Signal::noise, 8);
    const bool hitsLeft = c.reach != Reach::right;
    const bool hitsRight = c.reach != Reach::left;
    std::vector<Sample> left(kBadBlock), right(kBadBlock), badLeft(kBadBlock), badRight(kBadBlock);
    std::vector<Sample> refLeft(kBadBlock), refRight(kBadBlock), outLeft(kBadBlock), outRight(kBadBlock);

    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < kBadBlock; ++i) {
            left[i] = static_cast<Sample>(kBadAmplitude * leftSource.next());
            right[i] = static_cast<Sample>(kBadAmplitude * rightSource.next());
        }
        badLeft = left;
        badRight = right;
        if (block == 1) {
            if (hitsLeft)
                badLeft[kBadFrame] = static_cast<Sample>(bad);
            if (hitsRight)
                badRight[kBadFrame] = static_cast<Sample>(bad);
        }
        process(false, left.data(), right.data(), refLeft.data(), refRight.data());
        process(true, badLeft.data(), badRight.data(), outLeft.data(), outRight.data());

        struct Channel {
            const char* name;
            bool hit;
            const std::vector<Sample>& expected;
            const std::vector<Sample>& actual;
        };
        for (const Channel& ch :
             {Channel{"left", hitsLeft, refLeft, outLeft}, Channel{"right", hitsRight, refRight, outRight}}) {
            SCOPED_TRACE(std::string(ch.name) + " channel, block " + std::to_string(block));
            // Untouched by the bad sample: before it, and the other channel always.
            const int sameUpTo = !ch.hit || block == 0 ? kBadBlock : block == 1 ? kBadFrame : 0;
            EXPECT_EQ(0, std::memcmp(ch.expected.data(), ch.actual.data(), sameUpTo * sizeof(Sample)))
                << "output before the bad sample, or in a channel it never reached, changed";
            if (!ch.hit || block < 2)
                continue;
            double peak = 0.0;
            for (int i = 0; i < kBadBlock; ++i) {
                ASSERT_TRUE(isCleanSample(ch.actual[i])) << "frame " << i << ": " << ch.actual[i];
                peak = std::fmax(peak, std::fabs(static_cast<double>(ch.actual[i])));
            }
            if (cleared) {
                EXPECT_LE(peak, kRecoveredBound) << "the memories still hold the bad sample";
            }
        }
    }
}

} // namespace reliability

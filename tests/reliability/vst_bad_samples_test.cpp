// A bad sample in the middle of a block (NaN, an infinity, a huge finite
// value) may damage that block's output from that sample on, in that channel
// only; the next block is clean again. The oracle is a second instance seeded
// alike (srand before each open) that gets the same audio without the bad
// sample: everything the bad sample cannot reach must match it bit for bit.
#include "signals.h"
#include "vst_host.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace reliability {
namespace {

constexpr vst::VstInt32 kBlock = 512;
constexpr vst::VstInt32 kBadFrame = 200;
constexpr double kAmplitude = 0.5;
// The largest gain is 1.5^4; eight times the input's peak leaves room for the
// restart transient and still tells recovered audio from leftovers of a
// huge value.
constexpr double kRecoveredBound = 8.0 * kAmplitude;
const float kSettings[4] = {1.0f, 0.2f, 0.9f, 1.0f};

enum class Reach { left, right, both };

struct BadSample {
    const char* name;
    double floatValue;  // sent through processReplacing
    double doubleValue; // sent through processDoubleReplacing
    // Whether it puts the filter memories beyond any audio level (in that
    // format, at these boosting settings): then the engine's recovery clears
    // them and the next block holds only the new audio.
    bool floatCleared;
    bool doubleCleared;
};

const BadSample kBadSamples[] = {
    {"NaN", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), true, true},
    {"PlusInfinity", HUGE_VAL, HUGE_VAL, true, true},
    {"MinusInfinity", -HUGE_VAL, -HUGE_VAL, true, true},
    {"LargestFinite", FLT_MAX, DBL_MAX, true, true},
    {"HugeFinite", 1e30, 1e300, true, true},
    // Loud, but a level a mix bus can reach: it rings out as any signal does.
    {"Loud", 1e4, 1e4, false, false},
};

struct Case {
    BadSample sample;
    Reach reach;
    bool doubles;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const char* reach = info.param.reach == Reach::left ? "Left" : info.param.reach == Reach::right ? "Right" : "Both";
    return std::string(info.param.doubles ? "Double" : "Float") + info.param.sample.name + "In" + reach;
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (bool doubles : {false, true})
        for (const BadSample& sample : kBadSamples)
            for (Reach reach : {Reach::left, Reach::right, Reach::both})
                cases.push_back({sample, reach, doubles});
    return cases;
}

class VstBadSamples : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ASSERT_TRUE(vstLibrary().loaded()) << vstLibrary().error(); }
};

template <typename Sample>
void runCase(const Case& c)
{
    const double bad = c.doubles ? c.sample.doubleValue : c.sample.floatValue;
    const bool cleared = c.doubles ? c.sample.doubleCleared : c.sample.floatCleared;
    std::srand(2024);
    VstInstance reference(vstLibrary());
    std::srand(2024);
    VstInstance subject(vstLibrary());
    ASSERT_TRUE(reference && subject);
    for (VstInstance* instance : {&reference, &subject}) {
        instance->configure(44100.0f, kBlock);
        instance->setParameters(kSettings);
    }

    SignalSource leftSource(Signal::noise, 7), rightSource(Signal::noise, 8);
    const bool hitsLeft = c.reach != Reach::right;
    const bool hitsRight = c.reach != Reach::left;
    std::vector<Sample> left(kBlock), right(kBlock), badLeft(kBlock), badRight(kBlock);
    std::vector<Sample> refLeft(kBlock), refRight(kBlock), outLeft(kBlock), outRight(kBlock);

    for (int block = 0; block < 4; ++block) {
        for (vst::VstInt32 i = 0; i < kBlock; ++i) {
            left[i] = static_cast<Sample>(kAmplitude * leftSource.next());
            right[i] = static_cast<Sample>(kAmplitude * rightSource.next());
        }
        badLeft = left;
        badRight = right;
        if (block == 1) {
            if (hitsLeft)
                badLeft[kBadFrame] = static_cast<Sample>(bad);
            if (hitsRight)
                badRight[kBadFrame] = static_cast<Sample>(bad);
        }
        reference.process(left.data(), right.data(), refLeft.data(), refRight.data(), kBlock);
        subject.process(badLeft.data(), badRight.data(), outLeft.data(), outRight.data(), kBlock);

        struct Channel {
            const char* name;
            bool hit;
            const std::vector<Sample>& expected;
            const std::vector<Sample>& actual;
        };
        for (const Channel& ch : {Channel{"left", hitsLeft, refLeft, outLeft}, Channel{"right", hitsRight, refRight, outRight}}) {
            SCOPED_TRACE(std::string(ch.name) + " channel, block " + std::to_string(block));
            // Untouched by the bad sample: before it, and the other channel always.
            const vst::VstInt32 sameUpTo = !ch.hit || block == 0 ? kBlock : block == 1 ? kBadFrame : 0;
            EXPECT_EQ(0, std::memcmp(ch.expected.data(), ch.actual.data(), sameUpTo * sizeof(Sample)))
                << "output before the bad sample, or in a channel it never reached, changed";
            if (!ch.hit || block < 2)
                continue;
            double peak = 0.0;
            for (vst::VstInt32 i = 0; i < kBlock; ++i) {
                ASSERT_TRUE(isCleanSample(ch.actual[i])) << "frame " << i << ": " << ch.actual[i];
                peak = std::fmax(peak, std::fabs(static_cast<double>(ch.actual[i])));
            }
            if (cleared) {
                EXPECT_LE(peak, kRecoveredBound) << "the memories still hold the bad sample";
            }
        }
    }
}

TEST_P(VstBadSamples, DamageStaysInItsChannelFromItsFrameAndTheNextBlockIsClean)
{
    if (GetParam().doubles)
        runCase<double>(GetParam());
    else
        runCase<float>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, VstBadSamples, ::testing::ValuesIn(allCases()), caseName);

} // namespace
} // namespace reliability

// The Audio Unit kernel under what real hosts do besides sending audio: a
// render thread with its own floating-point settings, and parameter values no
// control would send.
#include "au_host.h"
#include "float_environment.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace reliability {
namespace {

class AuHostValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_NE(autest::FindBundle(&error), nullptr) << error;
    }
};

constexpr UInt32 kFrames = 256;

struct Rendered {
    std::vector<float> samples;
    bool controlWordsKept = true;
};

// Two channels through several settings and rates, the kernels seeded alike
// every time; the input is made before the thread enters the environment.
Rendered renderIn(const HostEnvironment& environment)
{
    SignalSource noise(Signal::noise, 21);
    std::vector<float> left(kFrames), right(kFrames);
    noise.fill(left.data(), kFrames);
    noise.fill(right.data(), kFrames);
    Rendered rendered;
    std::thread thread([&] {
        enterEnvironment(environment);
        const ControlWords host = controlWords();
        autest::Unit unit;
        const autest::Parameters settings[] = {{0.68f, 0.42f, 0.5f, 0.72f}, {1.0f, 0.0f, 1.0f, 0.0f}};
        const double rates[] = {44100.0, 96000.0};
        std::vector<float> outLeft(kFrames), outRight(kFrames);
        for (int s = 0; s < 2; ++s) {
            std::srand(1);
            if (unit.Configure(rates[s], 2, kFrames) != noErr)
                return;
            unit.SetParameters(settings[s]);
            for (int block = 0; block < 3; ++block) {
                unit.RenderChannels({left.data(), right.data()}, {outLeft.data(), outRight.data()}, kFrames);
                rendered.controlWordsKept = rendered.controlWordsKept && controlWords() == host;
                rendered.samples.insert(rendered.samples.end(), outLeft.begin(), outLeft.end());
                rendered.samples.insert(rendered.samples.end(), outRight.begin(), outRight.end());
            }
        }
    });
    thread.join();
    return rendered;
}

// The kernel's dither forms long doubles on the x87 unit, so a thread at
// 53-bit precision or another rounding mode would change its last bits.
TEST_F(AuHostValues, EveryHostThreadEnvironmentGivesTheSameBitsAndIsLeftAsItWas)
{
    const Rendered reference = renderIn(kDefaultEnvironment);
    ASSERT_EQ(reference.samples.size(), 2u * 2u * 3u * kFrames);
    for (const HostEnvironment& environment : kHostEnvironments) {
        const Rendered rendered = renderIn(environment);
        EXPECT_TRUE(rendered.controlWordsKept) << environment.name;
        ASSERT_EQ(rendered.samples.size(), reference.samples.size()) << environment.name;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < reference.samples.size(); ++i)
            differing += std::memcmp(&rendered.samples[i], &reference.samples[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u) << environment.name;
    }
}

// A value that would make a gain not a number leaves the last usable one in
// force; the parameter still reads back as the host set it.
TEST_F(AuHostValues, AValueWhoseGainIsNotANumberLeavesTheLastUsableOneInForce)
{
    SignalSource noise(Signal::noise, 4);
    std::vector<float> left(kFrames), right(kFrames);
    noise.fill(left.data(), kFrames);
    noise.fill(right.data(), kFrames);
    for (float bad : {-0.6f, std::numeric_limits<float>::quiet_NaN()}) {
        autest::Unit subject, reference;
        std::srand(9);
        ASSERT_EQ(subject.Configure(48000.0, 2, kFrames), noErr);
        std::srand(9);
        ASSERT_EQ(reference.Configure(48000.0, 2, kFrames), noErr);
        const autest::Parameters usable{0.9f, 0.2f, 0.6f, 0.8f};
        subject.SetParameters(usable);
        reference.SetParameters(usable);
        std::vector<float> a(2 * kFrames), b(2 * kFrames);
        subject.RenderChannels({left.data(), right.data()}, {a.data(), a.data() + kFrames}, kFrames);
        reference.RenderChannels({left.data(), right.data()}, {b.data(), b.data() + kFrames}, kFrames);
        subject.SetParameter(2, bad);
        for (int block = 0; block < 3; ++block) {
            subject.RenderChannels({left.data(), right.data()}, {a.data(), a.data() + kFrames}, kFrames);
            reference.RenderChannels({left.data(), right.data()}, {b.data(), b.data() + kFrames}, kFrames);
            for (float sample : a)
                ASSERT_TRUE(std::isfinite(sample)) << bad;
            EXPECT_EQ(a, b) << bad;
        }
        const float readBack = subject.Parameter(2);
        EXPECT_EQ(std::memcmp(&readBack, &bad, sizeof bad), 0) << bad;
    }
}

} // namespace
} // namespace reliability

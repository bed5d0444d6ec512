// The Audio Unit through every rate and block size, with noise, silence and
// a full-scale square: clean output, every frame written and none beyond,
// and a render path that neither allocates nor locks. Then bad samples in
// the middle of a render call (bad_samples.h).
#include "au_host.h"
#include "bad_samples.h"
#include "path_probe.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace reliability {
namespace {

constexpr double kRates[] = {8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
constexpr UInt32 kBlocks[] = {1, 2, 17, 32, 64, 512, 4096, 8192};
constexpr UInt32 kVaryingBlocks[] = {512, 1, 0, 17, 8192, 2, 64, 4096, 0, 32, 300, 1, 7, 1024, 2048, 3};
constexpr UInt32 kLargestBlock = 8192;
constexpr UInt32 kGuard = 16;
constexpr UInt32 kChannels = 2;
constexpr Signal kSignals[] = {Signal::noise, Signal::silence, Signal::square};
constexpr autest::Parameters kSettings[] = {
    {0.5f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 0.0f}};

float sentinel()
{
    const std::uint32_t bits = 0x7fc0beefu;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool isSentinel(float value)
{
    const float expected = sentinel();
    return std::memcmp(&value, &expected, sizeof value) == 0;
}

class AuRatesAndBlocks : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_NE(autest::FindBundle(&error), nullptr) << error;
    }
};

TEST_P(AuRatesAndBlocks, RenderIsCleanWithoutAllocatingOrLocking)
{
    const double rate = GetParam();
    autest::Unit unit;
    ASSERT_EQ(unit.Configure(rate, kChannels, kLargestBlock), noErr);
    std::vector<std::vector<float>> in(kChannels, std::vector<float>(kLargestBlock));
    std::vector<std::vector<float>> out(kChannels, std::vector<float>(kLargestBlock + kGuard));
    const std::vector<const float*> inputs = {in[0].data(), in[1].data()};
    const std::vector<float*> outputs = {out[0].data(), out[1].data()};
    std::string firstFault;
    PathCounts total;
    int settings = 0;

    auto renderBlock = [&](SignalSource& left, SignalSource& right, UInt32 frames, const std::string& where) {
        left.fill(in[0].data(), frames);
        right.fill(in[1].data(), frames);
        for (auto& channel : out)
            std::fill(channel.begin(), channel.end(), sentinel());
        armProbe();
        const OSStatus result = unit.RenderChannels(inputs, outputs, frames);
        const PathCounts counts = disarmProbe();
        total.allocations += counts.allocations;
        total.releases += counts.releases;
        total.locks += counts.locks;
        if (result != noErr && firstFault.empty())
            firstFault = where + ": render answered " + std::to_string(result);
        for (UInt32 c = 0; c < kChannels && firstFault.empty(); ++c) {
            for (UInt32 i = 0; i < frames; ++i)
                if (!isCleanSample(out[c][i])) {
                    std::ostringstream what;
                    what << where << ": channel " << c << " frame " << i << " of " << frames << " gives " << out[c][i];
                    firstFault = what.str();
                    break;
                }
            for (UInt32 i = frames; i < frames + kGuard; ++i)
                if (!isSentinel(out[c][i]) && firstFault.empty())
                    firstFault = where + ": wrote past the block's end";
        }
    };

    for (Signal signal : kSignals) {
        SignalSource left(signal, 3), right(signal, 11);
        for (UInt32 frames : kBlocks) {
            unit.SetParameters(kSettings[settings++ % 4]);
            const UInt32 count = frames >= 1024 ? 2 : 2048 / frames;
            std::ostringstream where;
            where << rate << " Hz, " << signalName(signal) << ", blocks of " << frames;
            for (UInt32 b = 0; b < count; ++b)
                renderBlock(left, right, frames, where.str());
        }
        for (UInt32 frames : kVaryingBlocks)
            renderBlock(left, right, frames, std::to_string(rate) + " Hz, " + signalName(signal) + ", varying blocks");
    }
    EXPECT_EQ(firstFault, "");
    EXPECT_EQ(total.allocations, 0u) << "heap allocations on the render path";
    EXPECT_EQ(total.releases, 0u) << "heap releases on the render path";
    EXPECT_EQ(total.locks, 0u) << "locks taken on the render path";
}

INSTANTIATE_TEST_SUITE_P(EveryRate, AuRatesAndBlocks, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return std::to_string(static_cast<long>(info.param)) + "Hz";
                         });

// The bad-sample scenario (bad_samples.h) through the Audio Unit, whose
// samples are 32-bit floats.
class AuBadSamples : public ::testing::TestWithParam<BadSampleCase> {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_NE(autest::FindBundle(&error), nullptr) << error;
    }
};

TEST_P(AuBadSamples, DamageStaysInItsChannelFromItsFrameAndTheNextCallIsClean)
{
    const float* s = kBadSampleSettings;
    autest::Unit reference, subject;
    for (autest::Unit* unit : {&reference, &subject}) {
        unit->SetParameters({s[0], s[1], s[2], s[3]});
        std::srand(2024);
        ASSERT_EQ(unit->Configure(44100.0, kChannels, kBadBlock), noErr);
    }
    expectDamageStaysInItsChannelAndBlock<float>(
        GetParam(), [&](bool isSubject, float* left, float* right, float* outLeft, float* outRight) {
            ASSERT_EQ(noErr,
                      (isSubject ? subject : reference).RenderChannels({left, right}, {outLeft, outRight}, kBadBlock));
        });
}

INSTANTIATE_TEST_SUITE_P(Table, AuBadSamples, ::testing::ValuesIn(floatBadSampleCasesInTurn()), badSampleCaseName);

} // namespace
} // namespace reliability

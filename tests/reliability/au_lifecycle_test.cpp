// The Audio Unit's life as hosts and validators lead it: instances by the
// thousand and by the dozen, initialise, uninitialise and reset in cycles,
// and instances that share nothing but the C runtime's rand().
#include "au_host.h"
#include "many_instances.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace reliability {
namespace {

constexpr UInt32 kBlock = 64;

class AuLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_NE(autest::FindBundle(&error), nullptr) << error;
    }
};

struct Stereo {
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    std::vector<float> outLeft = std::vector<float>(kBlock), outRight = std::vector<float>(kBlock);

    void fill(SignalSource& source)
    {
        source.fill(left.data(), kBlock);
        source.fill(right.data(), kBlock);
    }
    OSStatus render(autest::Unit& unit, UInt32 frames = kBlock)
    {
        return unit.RenderChannels({left.data(), right.data()}, {outLeft.data(), outRight.data()}, frames);
    }
    bool clean() const
    {
        for (UInt32 i = 0; i < kBlock; ++i)
            if (!isCleanSample(outLeft[i]) || !isCleanSample(outRight[i]))
                return false;
        return true;
    }
};

TEST_F(AuLifecycle, AThousandInstancesOpenedRenderedAndClosedInARow)
{
    SignalSource noise(Signal::noise);
    Stereo block;
    for (int i = 0; i < 1000; ++i) {
        autest::Unit unit;
        ASSERT_TRUE(unit) << "instance " << i;
        ASSERT_EQ(unit.Configure(44100.0, 2, kBlock), noErr) << "instance " << i;
        block.fill(noise);
        ASSERT_EQ(block.render(unit), noErr) << "instance " << i;
        ASSERT_TRUE(block.clean()) << "instance " << i;
    }
}

TEST_F(AuLifecycle, SixtyFourInstancesAliveAtOnceKeepTheirOwnValues)
{
    std::vector<std::unique_ptr<autest::Unit>> units;
    for (int i = 0; i < kAliveAtOnce; ++i) {
        units.push_back(std::make_unique<autest::Unit>());
        ASSERT_TRUE(*units.back()) << "instance " << i;
        ASSERT_EQ(units.back()->Configure(48000.0, 1 + i % 3, kBlock), noErr);
        units.back()->SetParameter(i % 4, aliveValue(i, i % 4));
    }
    SignalSource square(Signal::square);
    std::vector<float> in(kBlock),
        out[3] = {std::vector<float>(kBlock), std::vector<float>(kBlock), std::vector<float>(kBlock)};
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < kAliveAtOnce; ++i) {
            square.fill(in.data(), kBlock);
            const UInt32 channels = 1 + i % 3;
            std::vector<const float*> inputs(channels, in.data());
            std::vector<float*> outputs;
            for (UInt32 c = 0; c < channels; ++c)
                outputs.push_back(out[c].data());
            ASSERT_EQ(units[i]->RenderChannels(inputs, outputs, kBlock), noErr);
            for (UInt32 c = 0; c < channels; ++c)
                for (float sample : out[c])
                    ASSERT_TRUE(isCleanSample(sample));
        }
    for (int i = 0; i < kAliveAtOnce; ++i)
        for (AudioUnitParameterID p = 0; p < 4; ++p)
            EXPECT_EQ(units[i]->Parameter(p), aliveValue(i, static_cast<int>(p)))
                << "instance " << i << " parameter " << p;
    closeOutOfOrder(units);
}

// Initialisation and reset draw the kernels' words from rand() in channel
// order, so after the same srand() a reset instance and a freshly initialised
// one produce the same audio bit for bit; cycles of uninitialise, initialise
// and reset in between change nothing else.
TEST_F(AuLifecycle, InitialiseUninitialiseAndResetCyclesStartCleanEveryTime)
{
    const autest::Parameters settings{0.9f, 0.1f, 0.7f, 0.3f};
    auto firstBlocks = [&](autest::Unit& unit, int blocks) {
        SignalSource noise(Signal::noise, 21);
        Stereo block;
        std::vector<float> output;
        for (int b = 0; b < blocks; ++b) {
            block.fill(noise);
            EXPECT_EQ(block.render(unit), noErr);
            EXPECT_TRUE(block.clean());
            output.insert(output.end(), block.outLeft.begin(), block.outLeft.end());
            output.insert(output.end(), block.outRight.begin(), block.outRight.end());
        }
        return output;
    };

    autest::Unit fresh;
    fresh.SetParameters(settings);
    std::srand(77);
    ASSERT_EQ(fresh.Configure(96000.0, 2, kBlock), noErr);
    const std::vector<float> expected = firstBlocks(fresh, 8);

    autest::Unit cycled;
    cycled.SetParameters(settings);
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_EQ(cycled.Configure(cycle % 2 ? 44100.0 : 96000.0, 1 + cycle % 2 + 1, kBlock), noErr);
        SignalSource square(Signal::square);
        Stereo block;
        block.fill(square);
        if (cycle % 2 == 0) {
            ASSERT_EQ(block.render(cycled), noErr);
        }
        ASSERT_EQ(AudioUnitReset(cycled.get(), kAudioUnitScope_Global, 0), noErr);
        ASSERT_EQ(AudioUnitUninitialize(cycled.get()), noErr);
    }
    std::srand(77);
    ASSERT_EQ(cycled.Configure(96000.0, 2, kBlock), noErr);
    firstBlocks(cycled, 3); // some history for the reset to clear
    std::srand(77);
    ASSERT_EQ(AudioUnitReset(cycled.get(), kAudioUnitScope_Global, 0), noErr);
    const std::vector<float> afterReset = firstBlocks(cycled, 8);
    EXPECT_TRUE(sameSamples(afterReset, expected));
    for (AudioUnitParameterID p = 0; p < 4; ++p)
        EXPECT_EQ(cycled.Parameter(p), settings[p]);
}

TEST_F(AuLifecycle, InstancesShareNoStateButTheRandomGenerator)
{
    const autest::Parameters settings{0.8f, 0.3f, 0.6f, 1.0f};
    auto run = [&](bool withNeighbour) {
        autest::Unit subject, neighbour;
        subject.SetParameters(settings);
        std::srand(4711);
        EXPECT_EQ(subject.Configure(48000.0, 2, 4096), noErr);
        SignalSource other(Signal::square);
        Stereo otherBlock;
        return subjectOutput(
            withNeighbour,
            [&](int b) {
                neighbour.Configure(b % 2 ? 8000.0 : 384000.0, 1 + b % 2 + 1, 4096);
                neighbour.SetParameter(b % 4, 0.05f * b);
                otherBlock.fill(other);
                otherBlock.left[b % kBlock] = std::numeric_limits<float>::quiet_NaN();
                const UInt32 channels = 1 + b % 2 + 1;
                std::vector<const float*> inputs(channels, otherBlock.left.data());
                std::vector<float*> outputs(channels, otherBlock.outLeft.data());
                neighbour.RenderChannels(inputs, outputs, kBlock);
                AudioUnitReset(neighbour.get(), kAudioUnitScope_Global, 0);
            },
            [&](const float* left, const float* right, float* outLeft, float* outRight) {
                EXPECT_EQ(subject.RenderChannels({left, right}, {outLeft, outRight}, kNeighbourBlock), noErr);
            });
    };
    const std::vector<float> alone = run(false);
    const std::vector<float> besideAnother = run(true);
    EXPECT_TRUE(sameSamples(alone, besideAnother));
}

} // namespace
} // namespace reliability

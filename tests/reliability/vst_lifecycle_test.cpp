// What hosts and validators do to instances: many in a row, many at once,
// settings changed between blocks, the library loaded again and again.
#include "many_instances.h"
#include "signals.h"
#include "vst_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace reliability {
namespace {

using namespace vsttest;

constexpr vst::VstInt32 kBlock = 64;

struct StereoBlock {
    std::vector<float> left, right, outLeft, outRight;
    explicit StereoBlock(std::size_t frames) : left(frames), right(frames), outLeft(frames), outRight(frames) {}
};

bool allClean(const std::vector<float>& samples)
{
    for (float sample : samples)
        if (!isCleanSample(sample))
            return false;
    return true;
}

TEST(VstLifecycle, AThousandInstancesOpenedProcessedAndClosedInARow)
{
    const ostrelline::loader::Vst2Library& library = vstLibrary();
    ASSERT_TRUE(library.loaded()) << library.error();
    SignalSource noise(Signal::noise);
    StereoBlock block(kBlock);
    for (int i = 0; i < 1000; ++i) {
        VstInstance instance(library);
        ASSERT_TRUE(instance) << "instance " << i;
        ASSERT_EQ(instance.effect()->magic, vst::kEffectMagic);
        ASSERT_EQ(instance.effect()->numParams, 4);
        noise.fill(block.left.data(), kBlock);
        noise.fill(block.right.data(), kBlock);
        instance.process(block.left.data(), block.right.data(), block.outLeft.data(), block.outRight.data(), kBlock);
        ASSERT_TRUE(allClean(block.outLeft) && allClean(block.outRight)) << "instance " << i;
    }
    EXPECT_EQ(unexpectedHostCalls.load(), 0);
}

TEST(VstLifecycle, SixtyFourInstancesAliveAtOnceKeepTheirOwnValues)
{
    const ostrelline::loader::Vst2Library& library = vstLibrary();
    ASSERT_TRUE(library.loaded()) << library.error();
    std::vector<std::unique_ptr<VstInstance>> instances;
    for (int i = 0; i < kAliveAtOnce; ++i) {
        instances.push_back(std::make_unique<VstInstance>(library));
        ASSERT_TRUE(*instances.back()) << "instance " << i;
        instances.back()->setParameter(i % 4, aliveValue(i, i % 4));
    }
    for (int i = 0; i < kAliveAtOnce; ++i)
        for (int j = i + 1; j < kAliveAtOnce; ++j)
            ASSERT_NE(instances[i]->effect()->object, instances[j]->effect()->object);

    SignalSource square(Signal::square);
    StereoBlock block(kBlock);
    for (int round = 0; round < 4; ++round)
        for (auto& instance : instances) {
            square.fill(block.left.data(), kBlock);
            square.fill(block.right.data(), kBlock);
            instance->process(block.left.data(), block.right.data(), block.outLeft.data(), block.outRight.data(),
                              kBlock);
            ASSERT_TRUE(allClean(block.outLeft) && allClean(block.outRight));
        }
    for (int i = 0; i < kAliveAtOnce; ++i)
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(instances[i]->getParameter(p), aliveValue(i, p)) << "instance " << i << " parameter " << p;
    closeOutOfOrder(instances);
}

// Seeds come from the C runtime's rand(), which host and plug-in share, so a
// host that calls srand() before opening can make two instances start alike.
// One of them then gets everything a host can throw at an instance between
// the other's blocks; the other must not notice, down to the last bit.
TEST(VstLifecycle, InstancesShareNoStateButTheRandomGenerator)
{
    const ostrelline::loader::Vst2Library& library = vstLibrary();
    ASSERT_TRUE(library.loaded()) << library.error();
    const float settings[4] = {0.8f, 0.3f, 0.6f, 1.0f};
    auto run = [&](bool withNeighbour) {
        std::srand(4711);
        VstInstance subject(library);
        std::srand(4711);
        VstInstance neighbour(library);
        subject.configure(48000.0f, kNeighbourBlock);
        subject.setParameters(settings);
        SignalSource other(Signal::square);
        StereoBlock otherBlock(kBlock);
        return subjectOutput(
            withNeighbour,
            [&](int b) {
                neighbour.configure(b % 2 ? 8000.0f : 384000.0f, 4096);
                neighbour.setParameter(b % 4, 0.05f * b);
                const unsigned char saved[16] = {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0x3f, 0, 0, 0x80, 0x3e};
                neighbour.restore(saved, sizeof saved);
                char name[64] = "a name far longer than twenty-four characters";
                neighbour.dispatch(vst::effSetProgramName, 0, 0, name);
                other.fill(otherBlock.left.data(), kBlock);
                other.fill(otherBlock.right.data(), kBlock);
                otherBlock.left[b % kBlock] = std::numeric_limits<float>::quiet_NaN();
                neighbour.process(otherBlock.left.data(), otherBlock.right.data(), otherBlock.outLeft.data(),
                                  otherBlock.outRight.data(), kBlock);
            },
            [&](float* left, float* right, float* outLeft, float* outRight) {
                subject.process(left, right, outLeft, outRight, kNeighbourBlock);
            });
    };

    const std::vector<float> alone = run(false);
    const std::vector<float> besideAnother = run(true);
    EXPECT_TRUE(sameSamples(alone, besideAnother));
}

// Suspend and resume, and the rate and block size a host sets meanwhile,
// leave the filters and generator words alone: with the same rate on both
// sides, an instance taken through those calls between every pair of blocks
// produces exactly what an undisturbed one produces.
TEST(VstLifecycle, SuspendResumeBetweenBlocksChangesNothing)
{
    const ostrelline::loader::Vst2Library& library = vstLibrary();
    ASSERT_TRUE(library.loaded()) << library.error();
    const vst::VstInt32 sizes[] = {1, 17, 512, 2, 4096, 32, 0, 64, 8192};
    auto run = [&](bool disturbed) {
        std::srand(99);
        VstInstance instance(library);
        instance.configure(96000.0f, 8192);
        SignalSource noise(Signal::noise, 5);
        std::vector<double> output;
        for (int round = 0; round < 3; ++round)
            for (vst::VstInt32 frames : sizes) {
                if (disturbed) {
                    instance.dispatch(vst::effMainsChanged, 0, 0);
                    instance.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 22050.0f);
                    instance.dispatch(vst::effSetBlockSize, 0, frames);
                    instance.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 96000.0f);
                    instance.dispatch(vst::effMainsChanged, 0, 1);
                }
                std::vector<double> left(frames), right(frames), outLeft(frames), outRight(frames);
                noise.fill(left.data(), left.size());
                noise.fill(right.data(), right.size());
                instance.process(left.data(), right.data(), outLeft.data(), outRight.data(), frames);
                output.insert(output.end(), outLeft.begin(), outLeft.end());
                output.insert(output.end(), outRight.begin(), outRight.end());
            }
        return output;
    };
    const std::vector<double> steady = run(false);
    const std::vector<double> disturbed = run(true);
    EXPECT_TRUE(sameSamples(steady, disturbed));
}

// A host that changes the rate between blocks gets clean audio at every rate,
// without a reset in between.
TEST(VstLifecycle, RateChangesBetweenBlocksKeepTheOutputClean)
{
    const ostrelline::loader::Vst2Library& library = vstLibrary();
    ASSERT_TRUE(library.loaded()) << library.error();
    VstInstance instance(library);
    const float rates[] = {44100.0f, 8000.0f, 384000.0f, 22050.0f, 192000.0f, 48000.0f, 88200.0f, 176400.0f, 96000.0f};
    SignalSource square(Signal::square);
    StereoBlock block(512);
    for (int round = 0; round < 4; ++round)
        for (float rate : rates) {
            instance.configure(rate, 512);
            instance.setParameter(3, round % 2 ? 1.0f : 0.0f);
            square.fill(block.left.data(), block.left.size());
            square.fill(block.right.data(), block.right.size());
            instance.process(block.left.data(), block.right.data(), block.outLeft.data(), block.outRight.data(), 512);
            ASSERT_TRUE(allClean(block.outLeft) && allClean(block.outRight)) << rate << " Hz, round " << round;
        }
}

// Hosts scan plug-in folders by loading and unloading each library; each
// load must start from nothing and each unload leave nothing behind (the
// sanitizer build checks the leaks).
TEST(VstLifecycle, TheLibraryLoadsAndUnloadsRepeatedly)
{
    for (int i = 0; i < 20; ++i) {
        ostrelline::loader::Vst2Library library(vstPath());
        ASSERT_TRUE(library.loaded()) << library.error();
        VstInstance first(library);
        VstInstance second(library);
        ASSERT_TRUE(first && second);
        char name[vst::kVstMaxEffectNameLen + 1] = {};
        EXPECT_EQ(first.dispatch(vst::effGetEffectName, 0, 0, name), 1);
        EXPECT_STREQ(name, "Ostrelline");
    }
}

} // namespace
} // namespace reliability

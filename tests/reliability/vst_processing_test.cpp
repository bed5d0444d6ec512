// Every sample rate a host may choose, times the block sizes hosts use, with
// noise, silence and a full-scale square, in both sample formats: the output
// is finite and never subnormal, every frame asked for is written and nothing
// beyond it, the inputs are left alone, and the audio callbacks neither
// allocate nor lock.
#include "path_probe.h"
#include "signals.h"
#include "vst_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX // keeps std::numeric_limits<...>::max() usable
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace reliability {
namespace {

using namespace vsttest;

// The shared library with its imports going through the probe (on Windows the
// probe sees a DLL's calls only once it has rewritten the DLL's imports).
const ostrelline::loader::Vst2Library& probedLibrary()
{
    static const bool watched = [] {
#if defined(_WIN32)
        if (vstLibrary().opened())
            watchModule(GetModuleHandleA(OSTRELLINE_VST_FILE));
#endif
        return true;
    }();
    (void)watched;
    return vstLibrary();
}

constexpr float kRates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f};
constexpr vst::VstInt32 kBlocks[] = {1, 2, 17, 32, 64, 512, 4096, 8192};
constexpr vst::VstInt32 kLargestBlock = 8192;
// Sizes a host that follows its transport may hand over one after another,
// empty blocks included.
constexpr vst::VstInt32 kVaryingBlocks[] = {512, 1, 0, 17, 8192, 2, 64, 4096, 0, 32, 300, 1, 7, 1024, 2048, 3};
constexpr vst::VstInt32 kGuard = 16;
constexpr Signal kSignals[] = {Signal::noise, Signal::silence, Signal::square};

// All neutral, all cut, all boosted and a mix: the gains span 0.0625 to 5.06.
constexpr float kSettings[][4] = {
    {0.5f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 0.0f}};

template <typename Sample>
Sample sentinel()
{
    // A NaN with a payload no arithmetic produces.
    if constexpr (sizeof(Sample) == 4) {
        const std::uint32_t bits = 0x7fc0beefu;
        Sample value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    } else {
        const std::uint64_t bits = 0x7ff8deadbeef0001ull;
        Sample value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
}

template <typename Sample>
bool isSentinel(Sample value)
{
    const Sample expected = sentinel<Sample>();
    return std::memcmp(&value, &expected, sizeof value) == 0;
}

struct Findings {
    std::string firstFault;
    PathCounts counts;
    std::uint64_t frames = 0;

    void fault(const std::string& what)
    {
        if (firstFault.empty())
            firstFault = what;
    }
};

template <typename Sample>
class StreamRunner {
public:
    explicit StreamRunner(VstInstance& instance)
        : instance_(instance), left_(kLargestBlock), right_(kLargestBlock), inLeft_(kLargestBlock),
          inRight_(kLargestBlock), outLeft_(kLargestBlock + kGuard), outRight_(kLargestBlock + kGuard)
    {}

    void block(SignalSource& leftSource, SignalSource& rightSource, vst::VstInt32 frames, Findings& findings,
               const std::string& where)
    {
        leftSource.fill(left_.data(), frames);
        rightSource.fill(right_.data(), frames);
        inLeft_ = left_;
        inRight_ = right_;
        std::fill(outLeft_.begin(), outLeft_.end(), sentinel<Sample>());
        std::fill(outRight_.begin(), outRight_.end(), sentinel<Sample>());

        armProbe();
        instance_.process(inLeft_.data(), inRight_.data(), outLeft_.data(), outRight_.data(), frames);
        const PathCounts counts = disarmProbe();

        findings.counts.allocations += counts.allocations;
        findings.counts.releases += counts.releases;
        findings.counts.locks += counts.locks;
        findings.frames += static_cast<std::uint64_t>(frames);
        for (vst::VstInt32 i = 0; i < frames; ++i) {
            if (!isCleanSample(outLeft_[i]) || !isCleanSample(outRight_[i])) {
                std::ostringstream what;
                what << where << ": frame " << i << " of " << frames << " gives " << outLeft_[i] << ", "
                     << outRight_[i];
                findings.fault(what.str());
                break;
            }
        }
        for (vst::VstInt32 i = frames; i < frames + kGuard; ++i)
            if (!isSentinel(outLeft_[i]) || !isSentinel(outRight_[i]))
                findings.fault(where + ": wrote past the block's end");
        if (inLeft_ != left_ || inRight_ != right_)
            findings.fault(where + ": changed its inputs");
    }

private:
    VstInstance& instance_;
    std::vector<Sample> left_, right_, inLeft_, inRight_, outLeft_, outRight_;
};

template <typename Sample>
Findings runRate(float rate, const char* format)
{
    Findings findings;
    VstInstance instance(probedLibrary());
    if (!instance) {
        findings.fault("no instance");
        return findings;
    }
    instance.configure(rate, kLargestBlock);
    StreamRunner<Sample> runner(instance);
    int settings = 0;
    for (Signal signal : kSignals) {
        SignalSource leftSource(signal, 3), rightSource(signal, 11);
        for (vst::VstInt32 frames : kBlocks) {
            instance.setParameters(kSettings[settings++ % 4]);
            // Short streams: at least two blocks, at least 2048 frames.
            const vst::VstInt32 count = frames >= 1024 ? 2 : 2048 / frames;
            std::ostringstream where;
            where << format << ", " << rate << " Hz, " << signalName(signal) << ", blocks of " << frames;
            for (vst::VstInt32 b = 0; b < count; ++b)
                runner.block(leftSource, rightSource, frames, findings, where.str());
        }
        std::ostringstream where;
        where << format << ", " << rate << " Hz, " << signalName(signal) << ", varying blocks";
        for (vst::VstInt32 frames : kVaryingBlocks)
            runner.block(leftSource, rightSource, frames, findings, where.str());
    }
    return findings;
}

class VstRatesAndBlocks : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override { ASSERT_TRUE(probedLibrary().loaded()) << probedLibrary().error(); }
};

void expectCleanAndQuiet(const Findings& findings)
{
    EXPECT_EQ(findings.firstFault, "");
    EXPECT_GT(findings.frames, 0u);
    EXPECT_EQ(findings.counts.allocations, 0u) << "heap allocations on the audio path";
    EXPECT_EQ(findings.counts.releases, 0u) << "heap releases on the audio path";
    EXPECT_EQ(findings.counts.locks, 0u) << "locks taken on the audio path";
}

TEST_P(VstRatesAndBlocks, FloatBlocksAreCleanWithoutAllocatingOrLocking)
{
    expectCleanAndQuiet(runRate<float>(GetParam(), "float"));
}

TEST_P(VstRatesAndBlocks, DoubleBlocksAreCleanWithoutAllocatingOrLocking)
{
    expectCleanAndQuiet(runRate<double>(GetParam(), "double"));
}

INSTANTIATE_TEST_SUITE_P(EveryRate, VstRatesAndBlocks, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return std::to_string(static_cast<long>(info.param)) + "Hz";
                         });

// The probe itself must see what it claims to see, or the zeros above prove
// nothing: opening an instance allocates inside the plug-in and closing it
// releases, and both are counted.
TEST(PathProbe, SeesThePluginsOwnAllocationsAndReleases)
{
    ASSERT_TRUE(probedLibrary().loaded()) << probedLibrary().error();
    armProbe();
    auto instance = std::make_unique<VstInstance>(probedLibrary());
    const PathCounts opening = disarmProbe();
    ASSERT_TRUE(*instance);
    armProbe();
    instance.reset();
    const PathCounts closing = disarmProbe();
    EXPECT_GE(opening.allocations, 1u);
    EXPECT_GE(closing.releases, 1u);
}

#if !defined(_WIN32)
TEST(PathProbe, SeesALockTakenOnTheArmedThreadOnly)
{
    if (!probeSeesLocks())
        GTEST_SKIP() << "the sanitizer checks locking itself";
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<int> step{0};
    std::thread other([&] {
        while (step.load() != 1) {
        }
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
        step.store(2);
    });
    armProbe();
    pthread_mutex_lock(&mutex);
    pthread_mutex_unlock(&mutex);
    step.store(1);
    while (step.load() != 2) {
    }
    const PathCounts counts = disarmProbe();
    other.join();
    EXPECT_EQ(counts.locks, 1u);
}
#endif

} // namespace
} // namespace reliability

// What real hosts do to a plug-in besides sending audio: run it on threads
// with their own floating-point settings, rename its program while a panel
// reads the name, and send rates and values no control would.
#include "float_environment.h"
#include "signals.h"
#include "start_line.h"
#include "vst_host.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace reliability {
namespace {

using namespace vsttest;

class VstHostValues : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vstLibrary().loaded()) << vstLibrary().error(); }
};

struct Rendered {
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<std::string> texts;
    bool controlWordsKept = true;
};

// One instance seeded alike every time, through several settings, rates and
// both sample formats, on a thread of its own in the given environment.
Rendered renderIn(const HostEnvironment& environment)
{
    Rendered rendered;
    constexpr vst::VstInt32 kFrames = 256;
    // The input is made here, in the default environment: the test's own
    // arithmetic would follow the host's settings too.
    StereoInBothFormats input = noiseInBothFormats(kFrames, 7);
    std::vector<float>& l = input.left;
    std::vector<float>& r = input.right;
    std::vector<double>& dl = input.leftDouble;
    std::vector<double>& dr = input.rightDouble;
    std::thread thread([&] {
        enterEnvironment(environment);
        const ControlWords host = controlWords();
        auto check = [&] { rendered.controlWordsKept = rendered.controlWordsKept && controlWords() == host; };
        std::srand(1);
        VstInstance instance(vstLibrary());
        const float settings[][4] = {{0.68f, 0.42f, 0.5f, 0.72f}, {1.0f, 0.0f, 1.0f, 0.0f}, {0.1f, 0.9f, 0.3f, 0.7f}};
        const float rates[] = {44100.0f, 48000.0f, 96000.0f};
        std::vector<float> ol(kFrames), orr(kFrames);
        std::vector<double> dol(kFrames), dor(kFrames);
        for (int s = 0; s < 3; ++s) {
            instance.configure(rates[s], kFrames);
            check();
            instance.setParameters(settings[s]);
            for (int block = 0; block < 4; ++block) {
                instance.process(l.data(), r.data(), ol.data(), orr.data(), kFrames);
                check();
                rendered.floats.insert(rendered.floats.end(), ol.begin(), ol.end());
                rendered.floats.insert(rendered.floats.end(), orr.begin(), orr.end());
                instance.process(dl.data(), dr.data(), dol.data(), dor.data(), kFrames);
                check();
                rendered.doubles.insert(rendered.doubles.end(), dol.begin(), dol.end());
                rendered.doubles.insert(rendered.doubles.end(), dor.begin(), dor.end());
            }
            for (vst::VstInt32 p = 0; p < 4; ++p) {
                char text[64] = {};
                instance.dispatch(vst::effGetParamDisplay, p, 0, text);
                check();
                rendered.texts.emplace_back(text);
            }
        }
    });
    thread.join();
    return rendered;
}

std::size_t differingSamples(const void* a, const void* b, std::size_t count, std::size_t size)
{
    std::size_t differing = 0;
    for (std::size_t i = 0; i < count; ++i)
        differing +=
            std::memcmp(static_cast<const char*>(a) + i * size, static_cast<const char*>(b) + i * size, size) != 0;
    return differing;
}

// Windows starts every thread of a 64-bit host at 53-bit x87 precision, and
// hosts may change the rounding mode; the same input must still give the
// same bits, and the host must find its settings as it left them.
TEST_F(VstHostValues, EveryHostThreadEnvironmentGivesTheSameBitsAndIsLeftAsItWas)
{
    const Rendered reference = renderIn(kDefaultEnvironment);
    ASSERT_TRUE(reference.controlWordsKept);
    for (const HostEnvironment& environment : kHostEnvironments) {
        const Rendered rendered = renderIn(environment);
        EXPECT_TRUE(rendered.controlWordsKept) << environment.name;
        ASSERT_EQ(rendered.floats.size(), reference.floats.size());
        EXPECT_EQ(differingSamples(rendered.floats.data(), reference.floats.data(), reference.floats.size(), 4), 0u)
            << environment.name;
        EXPECT_EQ(differingSamples(rendered.doubles.data(), reference.doubles.data(), reference.doubles.size(), 8), 0u)
            << environment.name;
        EXPECT_EQ(rendered.texts, reference.texts) << environment.name;
    }
}

std::string programName(VstInstance& instance)
{
    char name[64] = {};
    instance.dispatch(vst::effGetProgramName, 0, 0, name);
    return name;
}

// A panel reading the name while the host renames the program sees one name
// or the other, never a mix of both. Under ThreadSanitizer this also shows
// the two threads share nothing unguarded.
TEST_F(VstHostValues, AProgramNameReadDuringARenameIsAlwaysAWholeName)
{
    VstInstance instance(vstLibrary());
    const std::string a = "Default";
    const std::string b(24, 'B');
    // A reader retries while a rename is under way, and under
    // ThreadSanitizer every retry is slow: fewer reads there, where the
    // point is that the threads share nothing unguarded.
#if defined(__SANITIZE_THREAD__)
    constexpr int kReads = 300;
#else
    constexpr int kReads = 200000;
#endif
    // The reads count only while renames go on: the reader keeps reading
    // until it has made kReads and seen the renamer make some of its renames
    // meanwhile, which on two cores may take a while to be scheduled.
    ostrelline::testing::StartLine startLine(2);
    std::atomic<bool> done{false};
    std::atomic<long long> renames{0};
    std::thread renamer([&] {
        std::string names[2] = {b, a};
        startLine.arriveAndWait();
        for (int i = 0; !done.load(std::memory_order_relaxed); ++i) {
            instance.dispatch(vst::effSetProgramName, 0, 0, names[i & 1].data());
            renames.fetch_add(1, std::memory_order_relaxed);
        }
    });
    startLine.arriveAndWait();
    int torn = 0;
    long long reads = 0;
    const long long renamesBefore = renames.load();
    auto overlapped = [&] { return reads >= kReads && renames.load() - renamesBefore >= 100; };
    const auto giveUp = std::chrono::steady_clock::now() + ostrelline::testing::kHangLimit;
    while (!overlapped() && !(reads >= kReads && std::chrono::steady_clock::now() > giveUp)) {
        const std::string name = programName(instance);
        torn += name != a && name != b;
        ++reads;
    }
    const bool finished = overlapped();
    done.store(true);
    renamer.join();
    EXPECT_TRUE(finished) << reads << " reads while the renamer made " << renames.load() - renamesBefore
                          << " renames";
    EXPECT_EQ(torn, 0);
}

std::vector<float> renderNoise(VstInstance& instance, int blocks, unsigned seed = 3)
{
    SignalSource noise(Signal::noise, seed);
    constexpr vst::VstInt32 kFrames = 128;
    std::vector<float> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames), out;
    for (int b = 0; b < blocks; ++b) {
        noise.fill(l.data(), kFrames);
        noise.fill(r.data(), kFrames);
        instance.process(l.data(), r.data(), ol.data(), orr.data(), kFrames);
        out.insert(out.end(), ol.begin(), ol.end());
        out.insert(out.end(), orr.begin(), orr.end());
    }
    return out;
}

// A rate that is not finite and positive keeps the last valid one (44100
// before any), so the audio goes on as it was instead of turning into NaN.
TEST_F(VstHostValues, ABadSampleRateKeepsTheLastValidOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {-48000.0f, 0.0f, nan, -inf, inf}) {
        std::srand(5);
        VstInstance subject(vstLibrary());
        std::srand(5);
        VstInstance reference(vstLibrary());
        subject.configure(bad, 128); // before any valid rate: 44100
        EXPECT_EQ(renderNoise(subject, 2), renderNoise(reference, 2)) << bad;
        subject.configure(96000.0f, 128);
        reference.configure(96000.0f, 128);
        subject.configure(bad, 128);
        const std::vector<float> out = renderNoise(subject, 3, 11);
        EXPECT_EQ(out, renderNoise(reference, 3, 11)) << bad;
    }
}

// A value that would make a gain not a number leaves the last usable one in
// force; the host still reads back and saves the value it set.
TEST_F(VstHostValues, AValueWhoseGainIsNotANumberLeavesTheLastUsableOneInForce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {-0.6f, -3.0f, nan}) {
        std::srand(8);
        VstInstance subject(vstLibrary());
        std::srand(8);
        VstInstance reference(vstLibrary());
        const float usable[4] = {0.9f, 0.2f, 0.6f, 0.8f};
        subject.setParameters(usable);
        reference.setParameters(usable);
        renderNoise(subject, 1);
        renderNoise(reference, 1);
        subject.setParameter(1, bad);
        subject.setParameter(3, bad);
        const std::vector<float> out = renderNoise(subject, 3);
        for (float sample : out)
            ASSERT_TRUE(std::isfinite(sample)) << bad;
        EXPECT_EQ(out, renderNoise(reference, 3)) << bad;
        const float readBack = subject.getParameter(1);
        EXPECT_TRUE(std::memcmp(&readBack, &bad, sizeof bad) == 0) << bad;
        const std::vector<unsigned char> chunk = subject.chunk();
        ASSERT_EQ(chunk.size(), 16u);
        EXPECT_EQ(std::memcmp(chunk.data() + 4, &bad, 4), 0) << bad; // little-endian on every target here
    }
}

} // namespace
} // namespace reliability

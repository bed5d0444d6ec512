// The CLAP deliverable under a host's threads: the audio thread's calls
// (process with events, flush while not processing, reset) make no heap or
// lock call, and the main thread's calls (values, texts, state) may run while
// the audio thread processes. Under ThreadSanitizer (linux-tsan) any
// unguarded access between them fails the run.
#include "automation.h"
#include "float_environment.h"
#include "path_probe.h"
#include "signals.h"

#include "loader/clap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace reliability {
namespace {

using ostrelline::loader::ClapEventList;
using ostrelline::loader::ClapHost;
using ostrelline::loader::ClapInputStream;
using ostrelline::loader::ClapInstance;
using ostrelline::loader::ClapLibrary;
using ostrelline::loader::ClapOutputStream;
using ostrelline::loader::ClapStereoProcess;

constexpr const char* kPluginId = "com.kestrabyte.ostrelline";

const ClapLibrary& clapLibrary()
{
    static const ClapLibrary library(OSTRELLINE_CLAP_PATH);
    static const bool watched = [] {
#if defined(_WIN32)
        watchModule(GetModuleHandleA(OSTRELLINE_CLAP_FILE));
#endif
        return true;
    }();
    (void)watched;
    return library;
}

struct ActiveInstance {
    explicit ActiveInstance(std::uint32_t maxFrames)
    {
        EXPECT_TRUE(instance.activate(48000.0, 1, maxFrames));
        EXPECT_TRUE(instance.startProcessing());
    }
    ClapHost host;
    ClapInstance instance{clapLibrary(), host.record(), kPluginId};
    const clap::PluginParams* params = instance.extension<clap::PluginParams>(clap::kExtParams);
    const clap::PluginState* state = instance.extension<clap::PluginState>(clap::kExtState);
};

// Events every few frames, for every parameter, more of them than the
// plug-in slices in one call.
void automate(ClapEventList& events, int block, std::uint32_t frames, std::uint32_t every)
{
    events.clear();
    for (std::uint32_t t = 0, i = 0; t < frames; t += every, ++i)
        events.addParamValue(t, i % 4, automationValue(block + static_cast<int>(i), static_cast<int>(i % 4)));
}

TEST(ClapAudioThread, ProcessFlushAndResetMakeNoHeapOrLockCall)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    constexpr std::uint32_t kFrames = 512;
    auto made = std::make_unique<ActiveInstance>(kFrames);
    ActiveInstance& a = *made;
    ASSERT_TRUE(a.instance);
    SignalSource noise(Signal::noise, 5);
    std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
    std::vector<double> left64(kFrames), right64(kFrames), outLeft64(kFrames), outRight64(kFrames);
    noise.fill(left.data(), kFrames);
    noise.fill(right.data(), kFrames);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        left64[i] = left[i];
        right64[i] = right[i];
    }
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    const double* in64[2] = {left64.data(), right64.data()};
    double* out64[2] = {outLeft64.data(), outRight64.data()};
    ClapEventList events[8];
    for (int block = 0; block < 8; ++block)
        automate(events[block], block, kFrames, block % 2 == 0 ? 3 : 100);
    ClapStereoProcess blocks32[4] = {{in, out, kFrames, events[0].record(), nullptr},
                                     {in, out, kFrames, events[1].record(), nullptr},
                                     {in, out, kFrames, events[2].record(), nullptr},
                                     {in, out, kFrames, events[3].record(), nullptr}};
    ClapStereoProcess blocks64[4] = {{in64, out64, kFrames, events[4].record(), nullptr},
                                     {in64, out64, kFrames, events[5].record(), nullptr},
                                     {in64, out64, kFrames, events[6].record(), nullptr},
                                     {in64, out64, kFrames, events[7].record(), nullptr}};
    const clap::Plugin* plugin = a.instance.plugin();

    armProbe();
    bool allProcessed = true;
    for (int round = 0; round < 4; ++round) {
        allProcessed = allProcessed && plugin->process(plugin, &blocks32[round].record) == clap::kProcessContinue;
        allProcessed = allProcessed && plugin->process(plugin, &blocks64[round].record) == clap::kProcessContinue;
    }
    plugin->reset(plugin);
    plugin->stop_processing(plugin);
    a.params->flush(plugin, events[0].record(), nullptr);
    const PathCounts counts = disarmProbe();

    EXPECT_TRUE(allProcessed);
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.releases, 0u);
    EXPECT_EQ(counts.locks, 0u);
    for (std::uint32_t i = 0; i < kFrames; ++i)
        ASSERT_TRUE(isCleanSample(outLeft[i]) && isCleanSample(outRight64[i])) << i;

    // The probe sees this module's calls at all: an instance is made on the heap.
    armProbe();
    made.reset();
    const PathCounts closing = disarmProbe();
    EXPECT_GE(closing.releases, 1u);
}

// A state load on the main thread after every block takes effect at the
// next block, exactly as when one thread does both in the same order.
TEST(ClapThreads, AStateLoadedOnTheMainThreadTakesEffectAtTheNextBlock)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    constexpr std::uint32_t kFrames = 64;
    constexpr int kSteps = 300;
    auto run = [&](bool twoThreads) {
        std::srand(17);
        ActiveInstance a(kFrames);
        SignalSource noise(Signal::noise, 3);
        std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames), output;
        const float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        runInLockstep(
            kSteps, twoThreads,
            [&](int step) {
                std::vector<unsigned char> bytes(16);
                for (int i = 0; i < 4; ++i) {
                    const float value = automationValue(step, i);
                    std::memcpy(bytes.data() + 4 * i, &value, 4); // the state is little-endian, as x86 is
                }
                ClapInputStream stream(bytes, 5);
                EXPECT_TRUE(a.state->load(a.instance.plugin(), stream.record()));
            },
            [&](int) {
                noise.fill(left.data(), kFrames);
                noise.fill(right.data(), kFrames);
                ClapStereoProcess block(in, out, kFrames, nullptr, nullptr);
                EXPECT_EQ(a.instance.process(block.record), clap::kProcessContinue);
                output.insert(output.end(), outLeft.begin(), outLeft.end());
                output.insert(output.end(), outRight.begin(), outRight.end());
            });
        return output;
    };
    const std::vector<float> oneThread = run(false);
    const std::vector<float> twoThreads = run(true);
    ASSERT_EQ(oneThread.size(), twoThreads.size());
    EXPECT_EQ(0, std::memcmp(oneThread.data(), twoThreads.data(), oneThread.size() * sizeof(float)));
}

// A block's events, handed over one by one; as the plug-in asks for the last
// one, the audio thread waits while the main thread loads a state. So the load
// lands inside the block, after its start values were read and before its end
// values are written, every time.
struct LoadInsideTheBlock {
    clap::InputEvents record;
    const clap::InputEvents* events;
    std::atomic<int> stage{0}; // 1: the audio thread waits, 2: the load is done

    explicit LoadInsideTheBlock(const clap::InputEvents* blockEvents) : record{this, size, get}, events(blockEvents) {}

    static std::uint32_t CLAP_CALL size(const clap::InputEvents* list)
    {
        const auto* self = static_cast<LoadInsideTheBlock*>(list->ctx);
        return self->events->size(self->events);
    }
    static const clap::EventHeader* CLAP_CALL get(const clap::InputEvents* list, std::uint32_t index)
    {
        auto* self = static_cast<LoadInsideTheBlock*>(list->ctx);
        if (index + 1 == self->events->size(self->events)) {
            self->stage.store(1, std::memory_order_release);
            while (self->stage.load(std::memory_order_acquire) != 2)
                std::this_thread::yield();
        }
        return self->events->get(self->events, index);
    }
};

// The load is the host's newest word on every value: the block's events for
// the same parameters, older than it, must not overwrite it when the block
// ends. The next block plays the loaded values.
TEST(ClapThreads, AStateLoadedDuringABlockIsNotUndoneByTheBlocksEvents)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    constexpr std::uint32_t kFrames = 64;
    ActiveInstance a(kFrames);
    const float loaded[4] = {0.125f, 0.875f, 0.25f, 0.75f};
    std::vector<unsigned char> bytes(16);
    std::memcpy(bytes.data(), loaded, sizeof loaded); // the state is little-endian, as x86 is
    ClapEventList events;
    for (clap::Id id = 0; id < 4; ++id)
        events.addParamValue(8 * id, id, 0.5 + 0.1 * id);
    LoadInsideTheBlock handOff(events.record());
    std::thread mainThread([&] {
        while (handOff.stage.load(std::memory_order_acquire) != 1)
            std::this_thread::yield();
        ClapInputStream stream(bytes);
        EXPECT_TRUE(a.state->load(a.instance.plugin(), stream.record()));
        handOff.stage.store(2, std::memory_order_release);
    });
    std::vector<float> in(kFrames, 0.25f), outLeft(kFrames), outRight(kFrames);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    ClapStereoProcess block(inputs, outputs, kFrames, &handOff.record, nullptr);
    EXPECT_EQ(a.instance.process(block.record), clap::kProcessContinue);
    mainThread.join();
    for (clap::Id id = 0; id < 4; ++id) {
        double value = -1.0;
        EXPECT_TRUE(a.params->get_value(a.instance.plugin(), id, &value));
        EXPECT_EQ(value, loaded[id]) << id;
    }
}

// The main thread reads values and texts and saves and loads the state, with
// no hand-over, while the audio thread processes blocks full of events.
TEST(ClapThreads, MainThreadCallsRunFreelyBesideProcessing)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    constexpr std::uint32_t kFrames = 128;
    ActiveInstance a(kFrames);
    const clap::Plugin* plugin = a.instance.plugin();
    // Both threads start together, and the audio goes on past its 400 blocks
    // until the main thread has made its rounds beside it.
    constexpr int kRounds = 20;
    ostrelline::testing::StartLine startLine(2);
    std::atomic<int> rounds{0};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        SignalSource noise(Signal::noise, 11);
        std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
        const float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        ClapEventList events;
        startLine.arriveAndWait();
        const auto giveUp = std::chrono::steady_clock::now() + ostrelline::testing::kHangLimit;
        for (int block = 0; block < 400 || (rounds.load() < kRounds && std::chrono::steady_clock::now() < giveUp);
             ++block) {
            noise.fill(left.data(), kFrames);
            noise.fill(right.data(), kFrames);
            automate(events, block, kFrames, 16);
            ClapStereoProcess process(in, out, kFrames, events.record(), nullptr);
            EXPECT_EQ(plugin->process(plugin, &process.record), clap::kProcessContinue);
        }
        done.store(true);
    });
    startLine.arriveAndWait();
    do {
        for (clap::Id id = 0; id < 4; ++id) {
            double value = -1.0;
            EXPECT_TRUE(a.params->get_value(plugin, id, &value));
            EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;
            char text[32];
            EXPECT_TRUE(a.params->value_to_text(plugin, id, value, text, sizeof text));
        }
        ClapOutputStream saved;
        EXPECT_TRUE(a.state->save(plugin, saved.record()));
        ClapInputStream reloaded(saved.bytes());
        EXPECT_TRUE(a.state->load(plugin, reloaded.record()));
        rounds.fetch_add(1);
    } while (!done.load());
    audio.join();
    EXPECT_GE(rounds.load(), kRounds);
}

// One instance seeded alike every time, at two rates, with events in both
// sample sizes and the texts both ways, on a thread of its own in the given
// environment. The events' values and the texts' fall between two floats, as
// a host's automation makes them. The input is made here, in the default
// environment.
RenderedIn renderIn(const HostEnvironment& environment)
{
    constexpr std::uint32_t kFrames = 256;
    StereoInBothFormats input = noiseInBothFormats(kFrames, 7);
    std::vector<float>& l = input.left;
    std::vector<float>& r = input.right;
    std::vector<double>& dl = input.leftDouble;
    std::vector<double>& dr = input.rightDouble;
    ClapEventList events[3];
    for (int block = 0; block < 3; ++block)
        for (std::uint32_t t = 0, i = 0; t < kFrames; t += 40, ++i)
            events[block].addParamValue(t, i % 4, betweenFloats(block + static_cast<int>(i), static_cast<int>(i % 4)));
    double textValues[4];
    for (int i = 0; i < 4; ++i)
        textValues[i] = betweenFloats(20 + i, i);
    ClapEventList flushed;
    for (clap::Id id = 0; id < 4; ++id)
        flushed.addParamValue(0, id, betweenFloats(30, static_cast<int>(id)));
    RenderedIn rendered;
    std::thread thread([&] {
        enterEnvironment(environment);
        const ControlWords host = controlWords();
        auto check = [&] { rendered.controlWordsKept = rendered.controlWordsKept && controlWords() == host; };
        ClapHost clapHost;
        std::srand(1);
        ClapInstance instance(clapLibrary(), clapHost.record(), kPluginId);
        const auto* params = instance.extension<clap::PluginParams>(clap::kExtParams);
        const float* in[2] = {l.data(), r.data()};
        const double* in64[2] = {dl.data(), dr.data()};
        std::vector<float> ol(kFrames), orr(kFrames);
        std::vector<double> dol(kFrames), dor(kFrames);
        float* out[2] = {ol.data(), orr.data()};
        double* out64[2] = {dol.data(), dor.data()};
        for (double rate : {44100.0, 96000.0}) {
            instance.activate(rate, 1, kFrames);
            instance.startProcessing();
            check();
            for (const ClapEventList& e : events) {
                ClapStereoProcess single(in, out, kFrames, e.record(), nullptr);
                instance.process(single.record);
                check();
                rendered.floats.insert(rendered.floats.end(), ol.begin(), ol.end());
                rendered.floats.insert(rendered.floats.end(), orr.begin(), orr.end());
                ClapStereoProcess twice(in64, out64, kFrames, e.record(), nullptr);
                instance.process(twice.record);
                check();
                rendered.doubles.insert(rendered.doubles.end(), dol.begin(), dol.end());
                rendered.doubles.insert(rendered.doubles.end(), dor.begin(), dor.end());
            }
            for (clap::Id id = 0; id < 4; ++id) {
                double value = 0.0, parsed = -1.0;
                char text[32] = {}, between[32] = {};
                params->get_value(instance.plugin(), id, &value);
                params->value_to_text(instance.plugin(), id, value, text, sizeof text);
                params->value_to_text(instance.plugin(), id, textValues[id], between, sizeof between);
                params->text_to_value(instance.plugin(), id, text, &parsed);
                check();
                rendered.texts.emplace_back(text);
                rendered.texts.emplace_back(between);
                rendered.parsed.push_back(parsed);
            }
            instance.deactivate();
            // Changes while inactive, as a host's flush sends them; their
            // values are read back at the next rate's blocks.
            params->flush(instance.plugin(), flushed.record(), nullptr);
            check();
        }
    });
    thread.join();
    return rendered;
}

// Windows starts every thread of a 64-bit host at 53-bit x87 precision, and
// hosts may change the rounding mode; the same input must still give the
// same bits, and the host must find its settings as it left them.
TEST(ClapHostEnvironments, EveryHostThreadEnvironmentGivesTheSameBitsAndIsLeftAsItWas)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    expectEveryHostEnvironmentLikeTheDefault(renderIn);
}

} // namespace
} // namespace reliability

// The CLAP plug-in against the VST 2 deliverable of the same build, both
// loaded by path into this process: the same seeds, the same rate and the
// same values, the CLAP block's parameter events at the offsets where the
// VST 2 host cuts its blocks and calls setParameter. The outputs must be the
// same bits, in float and in double.
#include "deliverables.h"
#include "float_bits.h"
#include "vst_host.h"

#include "loader/clap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using ostrelline::loader::ClapEventList;
using ostrelline::loader::ClapHost;
using ostrelline::loader::ClapInstance;
using ostrelline::loader::ClapStereoProcess;
using ostrelline::testing::clapLibrary;
using ostrelline::testing::kClapPluginId;
using ostrelline::testing::toBits;
using vsttest::VstInstance;
using vsttest::vstLibrary;

struct Change {
    std::uint32_t offset;
    std::uint32_t index;
    double value;
};

struct Case {
    const char* name;
    double sampleRate;
    std::uint32_t frames;
    std::vector<Change> events; // what the CLAP host sends in each of the first two blocks
    std::vector<Change> splits; // where the VST 2 host cuts those blocks and what it sets there
};

std::vector<Change> manyChanges(std::uint32_t count, std::uint32_t every)
{
    std::vector<Change> changes;
    for (std::uint32_t i = 0; i < count; ++i)
        changes.push_back({i * every, i % 4, 0.05 + 0.9 * ((i * 7) % 10) / 10.0});
    return changes;
}

std::vector<Case> cases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Change> four = {{0, 0, 0.25}, {90, 1, 0.75}, {91, 2, 0.0}, {332, 3, 1.0}};
    const std::vector<Change> many = manyChanges(150, 3);
    return {
        {"no events", 44100.0, 512, {}, {}},
        {"one change mid-block", 44100.0, 512, {{200, 3, 0.8}}, {{200, 3, 0.8}}},
        {"the first and the last frame, two at one offset",
         44100.0,
         512,
         {{0, 0, 0.2}, {300, 2, 0.1}, {300, 3, 0.7}, {511, 1, 0.9}},
         {{0, 0, 0.2}, {300, 2, 0.1}, {300, 3, 0.7}, {511, 1, 0.9}}},
        {"every parameter at 48 kHz in an odd block", 48000.0, 333, four, four},
        {"at or past the end: holds from the next block",
         44100.0,
         512,
         {{512, 0, 0.9}, {1000, 1, 0.1}},
         {{512, 0, 0.9}, {512, 1, 0.1}}},
        {"more changes than one slicing call takes", 44100.0, 512, many, many},
        {"an earlier time than the event before counts as that time",
         44100.0,
         256,
         {{100, 0, 0.9}, {50, 1, 0.2}},
         {{100, 0, 0.9}, {100, 1, 0.2}}},
        {"clamped into the range; NaN and unknown ids ignored",
         44100.0,
         256,
         {{10, 0, 1.5}, {20, 1, -3.0}, {30, 2, nan}, {40, 7, 0.9}, {50, 3, 0.3}},
         {{10, 0, 1.0}, {20, 1, 0.0}, {50, 3, 0.3}}},
        {"96 kHz, short blocks", 96000.0, 64, {{5, 3, 0.1}, {6, 0, 0.95}}, {{5, 3, 0.1}, {6, 0, 0.95}}},
    };
}

// A signal with some of everything: a low tone, a high one and broadband noise.
template <class Sample>
std::vector<Sample> signal(std::size_t frames, unsigned channel)
{
    std::vector<Sample> samples(frames);
    std::uint32_t word = 12345u + channel;
    for (std::size_t i = 0; i < frames; ++i) {
        word = word * 1664525u + 1013904223u;
        const double noise = static_cast<double>(word >> 8) / 16777216.0 - 0.5;
        samples[i] =
            static_cast<Sample>(0.4 * std::sin(0.01 * i * (channel + 1)) + 0.2 * std::sin(1.3 * i) + 0.3 * noise);
    }
    return samples;
}

template <class Sample>
void vst2Block(const VstInstance& effect, const Sample* const* in, Sample* const* out, std::uint32_t frames,
               const std::vector<Change>& splits)
{
    std::uint32_t done = 0;
    auto runTo = [&](std::uint32_t end) {
        if (end <= done)
            return;
        const Sample* pieceIn[2] = {in[0] + done, in[1] + done};
        Sample* pieceOut[2] = {out[0] + done, out[1] + done};
        effect.process(pieceIn[0], pieceIn[1], pieceOut[0], pieceOut[1], static_cast<std::int32_t>(end - done));
        done = end;
    };
    for (const Change& change : splits) {
        runTo(std::min(change.offset, frames));
        effect.setParameter(static_cast<std::int32_t>(change.index), static_cast<float>(change.value));
    }
    runTo(frames);
}

template <class Sample>
void expectSameOutput(const Case& c)
{
    SCOPED_TRACE(c.name);
    constexpr int kBlocks = 3; // events in the first two, none in the last
    const std::size_t total = std::size_t{c.frames} * kBlocks;
    const std::vector<Sample> inLeft = signal<Sample>(total, 0), inRight = signal<Sample>(total, 1);
    std::vector<Sample> vstLeft(total), vstRight(total), clapLeft(total), clapRight(total);

    std::srand(1);
    VstInstance vst(vstLibrary());
    ASSERT_TRUE(vst);
    vst.configure(static_cast<float>(c.sampleRate), static_cast<std::int32_t>(c.frames));

    ClapHost host;
    std::srand(1);
    ClapInstance clap(clapLibrary(), host.record(), kClapPluginId);
    ASSERT_TRUE(clap);
    ASSERT_TRUE(clap.activate(c.sampleRate, 1, c.frames));
    ASSERT_TRUE(clap.startProcessing());

    ClapEventList events;
    for (int block = 0; block < kBlocks; ++block) {
        const std::size_t at = std::size_t{c.frames} * block;
        const Sample* in[2] = {inLeft.data() + at, inRight.data() + at};
        Sample* vstOut[2] = {vstLeft.data() + at, vstRight.data() + at};
        Sample* clapOut[2] = {clapLeft.data() + at, clapRight.data() + at};
        const bool withEvents = block < kBlocks - 1;
        vst2Block(vst, in, vstOut, c.frames, withEvents ? c.splits : std::vector<Change>{});
        events.clear();
        if (withEvents)
            for (const Change& e : c.events)
                events.addParamValue(e.offset, e.index, e.value);
        ClapStereoProcess process(in, clapOut, c.frames, events.record(), nullptr);
        ASSERT_EQ(clap.process(process.record), clap::kProcessContinue);
    }
    for (std::size_t i = 0; i < total; ++i) {
        ASSERT_EQ(toBits(vstLeft[i]), toBits(clapLeft[i])) << "left frame " << i;
        ASSERT_EQ(toBits(vstRight[i]), toBits(clapRight[i])) << "right frame " << i;
    }
}

TEST(ClapMatchesVst2, FloatBlocksSplitAtEveryEvent)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    ASSERT_TRUE(vstLibrary().loaded()) << vstLibrary().error();
    for (const Case& c : cases())
        expectSameOutput<float>(c);
}

TEST(ClapMatchesVst2, DoubleBlocksSplitAtEveryEvent)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    ASSERT_TRUE(vstLibrary().loaded()) << vstLibrary().error();
    for (const Case& c : cases())
        expectSameOutput<double>(c);
}

} // namespace

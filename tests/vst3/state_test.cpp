// The saved state: the VST 2 chunk's 16 bytes both ways, the records a host
// kept for the VST 2 plug-in, and refusals that change nothing. Also the one
// thing a host may try to change about the buses.
#include "plugins.h"
#include "vst_host.h"

#include "float_bits.h"

#include "vst/interface/aeffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using ostrelline::loader::Vst3Instance;
using Bytes = std::vector<unsigned char>;
using namespace Steinberg;

Bytes littleEndian(const float (&values)[4])
{
    Bytes bytes;
    for (float value : values) {
        const std::uint32_t bits = ostrelline::testing::toBits32(value);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
    }
    return bytes;
}

void bigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void tag(Bytes& out, const char (&text)[5])
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(text[i]));
}

constexpr std::uint32_t kTrvx = 0x74727678;

// A host's header, as it writes one before the record it kept.
Bytes hostHeader(bool bypassed)
{
    Bytes out;
    tag(out, "VstW");
    bigEndian(out, 8);
    bigEndian(out, 1);
    bigEndian(out, bypassed ? 1 : 0);
    return out;
}

// 'CcnK', the size of the rest, the body, then the chunk with its size.
Bytes record(Bytes body, const Bytes& chunk)
{
    bigEndian(body, static_cast<std::uint32_t>(chunk.size()));
    body.insert(body.end(), chunk.begin(), chunk.end());
    Bytes out;
    tag(out, "CcnK");
    bigEndian(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A bank of the VST 2 plug-in's chunk ('FBCh'); version 1 and 2 carry the
// current program and 124 reserved bytes, version 0 neither.
Bytes chunkBank(const Bytes& chunk, std::uint32_t version = 2, std::uint32_t id = kTrvx)
{
    Bytes body;
    tag(body, "FBCh");
    bigEndian(body, version);
    bigEndian(body, id);
    bigEndian(body, 1000); // plug-in version
    bigEndian(body, 1);    // programs
    if (version >= 1) {
        bigEndian(body, 0); // current program
        body.insert(body.end(), 124, 0);
    }
    return record(body, chunk);
}

// One program of it ('FPCh', an .fxp file's layout).
Bytes chunkProgram(const Bytes& chunk)
{
    Bytes body;
    tag(body, "FPCh");
    bigEndian(body, 1);
    bigEndian(body, kTrvx);
    bigEndian(body, 1000);
    bigEndian(body, 4);
    const char name[28] = "Warm";
    body.insert(body.end(), name, name + sizeof name);
    return record(body, chunk);
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes vst2Chunk(const float (&values)[4])
{
    vsttest::VstInstance vst2(vsttest::vstLibrary());
    for (int i = 0; i < 4; ++i)
        vst2.setParameter(i, values[i]);
    return vst2.chunk();
}

std::vector<double> controllerValues(Vst3Instance& instance)
{
    std::vector<double> values;
    for (int i = 0; i < 4; ++i)
        values.push_back(instance.controller()->getParamNormalized(static_cast<Vst::ParamID>(i)));
    return values;
}

TEST(Vst3State, TheStateIsTheVst2ChunkAndComesBackBitForBit)
{
    const float values[4] = {0.1f, 0.25f, 0.7f, 1.0f};
    const Bytes chunk = vst2Chunk(values);
    ASSERT_EQ(chunk, littleEndian(values));

    // Values set the way a host automates them: points in a block.
    Vst3Instance automated(vst3test::vst3Module());
    ASSERT_TRUE(automated.created()) << automated.error();
    automated.setup(44100.0, 64, Vst::kSample32);
    automated.activate(true);
    std::vector<float> silence(64);
    float* buffers[2] = {silence.data(), silence.data()};
    ASSERT_EQ(automated.process(buffers, buffers, 2, 64, {{0, 0, 0.1}, {1, 5, 0.25}, {2, 63, 0.7}, {3, 0, 1.0}}),
              kResultOk);
    EXPECT_EQ(automated.state(), chunk);

    // Restored into a fresh instance: the component saves the same bytes
    // again, and the controller shows the same values.
    Vst3Instance restored(vst3test::vst3Module());
    ASSERT_EQ(restored.setState(chunk), kResultOk);
    ASSERT_EQ(restored.setControllerState(chunk), kResultOk);
    EXPECT_EQ(restored.state(), chunk);
    EXPECT_EQ(controllerValues(restored), (std::vector<double>{0.1f, 0.25f, 0.7f, 1.0f}));
}

TEST(Vst3State, WhatAHostKeptForTheVst2PluginRestoresTheSameValues)
{
    const float values[4] = {0.9f, 0.0f, 0.33f, 0.6f};
    const Bytes chunk = vst2Chunk(values);
    const struct {
        const char* form;
        Bytes bytes;
    } forms[] = {
        {"header and version 2 bank", hostHeader(false) + chunkBank(chunk)},
        {"header of a bypassed plug-in, version 1 bank", hostHeader(true) + chunkBank(chunk, 1)},
        {"version 0 bank, no header", chunkBank(chunk, 0)},
        {"one program", chunkProgram(chunk)},
    };
    for (const auto& form : forms) {
        Vst3Instance instance(vst3test::vst3Module());
        ASSERT_TRUE(instance.created()) << instance.error();
        EXPECT_EQ(instance.setState(form.bytes), kResultOk) << form.form;
        EXPECT_EQ(instance.setControllerState(form.bytes), kResultOk) << form.form;
        // Saved again in our own form: the VST 2 chunk.
        EXPECT_EQ(instance.state(), chunk) << form.form;
        EXPECT_EQ(controllerValues(instance), (std::vector<double>{0.9f, 0.0f, 0.33f, 0.6f})) << form.form;
    }
}

TEST(Vst3State, AShortDamagedOrForeignStreamIsRefusedAndChangesNothing)
{
    const float values[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    const Bytes good = littleEndian(values);
    const Bytes chunk = good;
    Bytes cutBank = hostHeader(false) + chunkBank(chunk);
    cutBank.resize(cutBank.size() - 1);
    Bytes parameterBank = chunkBank(chunk);
    parameterBank[8 + 3] = 'k'; // 'FBCk' is nothing; 'FxBk' below is a bank of lists
    Bytes listBank = chunkBank(chunk);
    listBank[9] = 'x';
    listBank[10] = 'B';
    listBank[11] = 'k';
    const struct {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"nothing", {}},
        {"15 bytes", Bytes(good.begin(), good.end() - 1)},
        {"a header alone", hostHeader(false)},
        {"another plug-in's bank", chunkBank(chunk, 2, 0x41424344)},
        {"a bank cut short", cutBank},
        {"an unknown record kind", parameterBank},
        {"a bank of parameter lists", listBank},
        {"a bank whose chunk is short", chunkBank(Bytes(good.begin(), good.begin() + 12))},
    };
    for (const auto& b : bad) {
        Vst3Instance instance(vst3test::vst3Module());
        ASSERT_TRUE(instance.created()) << instance.error();
        ASSERT_EQ(instance.setState(good), kResultOk);
        ASSERT_EQ(instance.setControllerState(good), kResultOk);
        EXPECT_NE(instance.setState(b.bytes), kResultOk) << b.what;
        EXPECT_NE(instance.setControllerState(b.bytes), kResultOk) << b.what;
        EXPECT_EQ(instance.state(), good) << b.what;
        EXPECT_EQ(controllerValues(instance), (std::vector<double>{0.2f, 0.4f, 0.6f, 0.8f})) << b.what;
    }
}

TEST(Vst3State, ANanKeepsItsValueAndOutOfRangeValuesAreClamped)
{
    Vst3Instance instance(vst3test::vst3Module());
    ASSERT_TRUE(instance.created()) << instance.error();
    const float before[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    ASSERT_EQ(instance.setState(littleEndian(before)), kResultOk);
    ASSERT_EQ(instance.setControllerState(littleEndian(before)), kResultOk);
    const float incoming[4] = {std::nanf(""), 7.0f, -1.0f, 0.5f};
    EXPECT_EQ(instance.setState(littleEndian(incoming)), kResultOk);
    EXPECT_EQ(instance.setControllerState(littleEndian(incoming)), kResultOk);
    const float after[4] = {0.2f, 1.0f, 0.0f, 0.5f};
    EXPECT_EQ(instance.state(), littleEndian(after));
    EXPECT_EQ(controllerValues(instance), (std::vector<double>{0.2f, 1.0f, 0.0f, 0.5f}));
}

// The host restores a state on its own thread while the audio thread
// automates one parameter: the audio thread publishes only what its blocks
// changed, so the others always hold what the host restored.
TEST(Vst3State, ARestoreDuringProcessingIsNotUndoneByTheAudioThread)
{
    Vst3Instance instance(vst3test::vst3Module());
    ASSERT_TRUE(instance.created()) << instance.error();
    ASSERT_TRUE(instance.setup(44100.0, 64, Vst::kSample32));
    ASSERT_TRUE(instance.activate(true));
    // Long blocks, so restores land inside one; each is checked once two
    // more blocks have ended, when a block that began before it would have
    // published.
    constexpr int kFrames = 4096;
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> buffer(kFrames);
        float* io[2] = {buffer.data(), buffer.data()};
        for (int block = 0; !done.load(); ++block) {
            instance.process(io, io, 2, kFrames, {{1, block % kFrames, (block % 7) / 7.0}});
            blocks.fetch_add(1);
        }
    });
    bool held = true;
    for (int round = 0; round < 200 && held; ++round) {
        const float restored = static_cast<float>(round % 5) / 4.0f;
        const float values[4] = {restored, 0.5f, restored, restored};
        const Bytes expected = littleEndian(values);
        instance.setState(expected);
        const int seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
        const Bytes now = instance.state();
        held = now.size() == 16 && std::equal(now.begin(), now.begin() + 4, expected.begin())
               && std::equal(now.begin() + 8, now.end(), expected.begin() + 8);
    }
    done.store(true);
    audio.join();
    EXPECT_TRUE(held);
}

TEST(Vst3Buses, OnlyOneStereoBusEachWayIsAcceptedAndARefusalKeepsTheBuses)
{
    Vst3Instance instance(vst3test::vst3Module());
    ASSERT_TRUE(instance.created()) << instance.error();
    Vst::IAudioProcessor* processor = instance.processor();
    using namespace Vst::SpeakerArr;
    struct Offer {
        std::vector<Vst::SpeakerArrangement> in, out;
        bool accepted;
    };
    const Offer offers[] = {
        {{kMono}, {kMono}, false},
        {{kStereo}, {kMono}, false},
        {{k51}, {k51}, false},
        {{}, {kStereo}, false},
        {{kStereo, kStereo}, {kStereo}, false},
        {{kStereo}, {kStereo}, true},
    };
    for (const Offer& offer : offers) {
        auto in = offer.in;
        auto out = offer.out;
        const tresult result = processor->setBusArrangements(in.data(), static_cast<int32>(in.size()), out.data(),
                                                             static_cast<int32>(out.size()));
        EXPECT_EQ(result == kResultTrue, offer.accepted) << in.size() << " in, " << out.size() << " out";
        for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput}) {
            Vst::SpeakerArrangement arrangement = 0;
            ASSERT_EQ(processor->getBusArrangement(direction, 0, arrangement), kResultOk);
            EXPECT_EQ(arrangement, kStereo);
        }
    }
}

} // namespace

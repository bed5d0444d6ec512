// A host's view of the built CLAP plug-in: the file opened by path, entered
// through clap_entry, and everything after that through the records and the
// extension tables, as a host does it. The VST 2 deliverable of the same
// build answers for the names and texts; the core is linked only as the
// reference for what a re-activation does to the audio.
#include "deliverables.h"
#include "float_bits.h"
#include "vst_host.h"

#include "core/identity.h"
#include "core/stereo_effect.h"
#include "loader/clap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using ostrelline::loader::ClapEventList;
using ostrelline::loader::ClapHost;
using ostrelline::loader::ClapInputStream;
using ostrelline::loader::ClapInstance;
using ostrelline::loader::ClapOutputStream;
using ostrelline::loader::ClapStereoProcess;
using ostrelline::testing::clapLibrary;
using ostrelline::testing::kClapPluginId;
using ostrelline::testing::toBits32;
using vsttest::VstInstance;
using vsttest::vstLibrary;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

const clap::PluginFactory& factory()
{
    const clap::PluginFactory* f = clapLibrary().factory();
    EXPECT_NE(f, nullptr);
    return *f;
}

// An instance of the one plug-in, for a host that gives no trouble.
struct Fixture {
    ClapHost host;
    ClapInstance instance{clapLibrary(), host.record(), kClapPluginId};
    const clap::PluginParams* params = instance.extension<clap::PluginParams>(clap::kExtParams);
    const clap::PluginState* state = instance.extension<clap::PluginState>(clap::kExtState);

    double value(clap::Id id) const
    {
        double v = kNan;
        EXPECT_TRUE(params->get_value(instance.plugin(), id, &v));
        return v;
    }
    std::vector<double> values() const { return {value(0), value(1), value(2), value(3)}; }
    void flush(const ClapEventList& events) { params->flush(instance.plugin(), events.record(), nullptr); }
};

std::vector<unsigned char> stateBytes(const float (&values)[4])
{
    std::vector<unsigned char> bytes(16);
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t bits = toBits32(values[i]);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return bytes;
}

// ---- entry, factory, descriptor -----------------------------------------------

TEST(ClapEntry, IsA1xEntryWhoseFactoryHoldsOnePlugin)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    const clap::PluginEntry& entry = *clapLibrary().entry();
    EXPECT_EQ(entry.clap_version.major, 1u);
    EXPECT_EQ(entry.get_factory("clap.plugin-factory.draft"), nullptr);
    EXPECT_EQ(entry.get_factory("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ(entry.get_factory(""), nullptr);
    EXPECT_EQ(entry.get_factory(nullptr), nullptr);

    EXPECT_EQ(factory().get_plugin_count(&factory()), 1u);
    EXPECT_EQ(factory().get_plugin_descriptor(&factory(), 1), nullptr);
    const clap::PluginDescriptor* d = factory().get_plugin_descriptor(&factory(), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_STREQ(d->id, "com.kestrabyte.ostrelline");
    EXPECT_STREQ(d->name, "Ostrelline");
    EXPECT_STREQ(d->vendor, "kestrabyte");
    EXPECT_STREQ(d->version, ostrelline::core::kVersionText);
    for (const char* text : {d->url, d->manual_url, d->support_url, d->description})
        EXPECT_NE(text, nullptr);
    std::vector<std::string> features;
    for (const char* const* f = d->features; *f != nullptr; ++f)
        features.push_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "equalizer", "stereo"}));
}

TEST(ClapEntry, CreatesOnlyItsOwnPluginForAUsableHost)
{
    ClapHost host;
    clap::Host draftHost = *host.record();
    draftHost.clap_version = {0, 19, 0};
    struct Request {
        const char* what;
        const clap::Host* host;
        const char* id;
    };
    for (const Request& r : {Request{"no host", nullptr, kClapPluginId}, Request{"no id", host.record(), nullptr},
                             Request{"another id", host.record(), "com.kestrabyte.ostrelline2"},
                             Request{"an id's prefix", host.record(), "com.kestrabyte"},
                             Request{"a pre-1.0 host", &draftHost, kClapPluginId}}) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(factory().create_plugin(&factory(), r.host, r.id), nullptr);
    }

    const clap::Plugin* plugin = factory().create_plugin(&factory(), host.record(), kClapPluginId);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->desc, factory().get_plugin_descriptor(&factory(), 0));
    EXPECT_TRUE(plugin->init(plugin));
    plugin->on_main_thread(plugin);
    plugin->destroy(plugin);
    EXPECT_EQ(host.requests(), 0);
}

TEST(ClapEntry, AnswersItsExtensionsAndNullForAnyOther)
{
    Fixture f;
    const clap::Plugin* p = f.instance.plugin();
    for (const char* id : {clap::kExtAudioPorts, clap::kExtParams, clap::kExtState, clap::kExtLatency, clap::kExtGui,
                           clap::kExtTimerSupport})
        EXPECT_NE(p->get_extension(p, id), nullptr) << id;
#if defined(_WIN32)
    EXPECT_EQ(p->get_extension(p, clap::kExtPosixFdSupport), nullptr); // no X11 connection to watch
#else
    EXPECT_NE(p->get_extension(p, clap::kExtPosixFdSupport), nullptr);
#endif
    for (const char* id : {clap::kExtNotePorts, "clap.params.draft/0", "clap.param", "", "CLAP.PARAMS", "clap.gui.x"})
        EXPECT_EQ(p->get_extension(p, id), nullptr) << id;
    EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
    const auto* latency = f.instance.extension<clap::PluginLatency>(clap::kExtLatency);
    ASSERT_TRUE(f.instance.activate(44100.0, 1, 256));
    EXPECT_EQ(latency->get(p), 0u);
}

// ---- ports ----------------------------------------------------------------------

TEST(ClapAudioPorts, OneStereoPortEachWayThatTakes64BitSamples)
{
    Fixture f;
    const clap::Plugin* p = f.instance.plugin();
    const auto* ports = f.instance.extension<clap::PluginAudioPorts>(clap::kExtAudioPorts);
    for (bool isInput : {true, false}) {
        SCOPED_TRACE(isInput ? "input" : "output");
        EXPECT_EQ(ports->count(p, isInput), 1u);
        clap::AudioPortInfo info;
        ASSERT_TRUE(ports->get(p, 0, isInput, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_GT(std::strlen(info.name), 0u);
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_EQ(info.flags, clap::kAudioPortIsMain | clap::kAudioPortSupports64Bits);
        EXPECT_STREQ(info.port_type, "stereo");
        EXPECT_EQ(info.in_place_pair, 0u);
        EXPECT_FALSE(ports->get(p, 1, isInput, &info));
        EXPECT_FALSE(ports->get(p, 0, isInput, nullptr));
    }
}

// ---- parameters ---------------------------------------------------------------------

TEST(ClapParams, TheVst2ParametersAutomatableOverZeroToOne)
{
    Fixture f;
    const clap::Plugin* p = f.instance.plugin();
    std::srand(1);
    VstInstance vst(vstLibrary());
    ASSERT_TRUE(vst);
    ASSERT_EQ(f.params->count(p), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        clap::ParamInfo info;
        ASSERT_TRUE(f.params->get_info(p, i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.flags, clap::kParamIsAutomatable);
        EXPECT_EQ(info.name, vst.parameterText(vst::effGetParamName, static_cast<std::int32_t>(i)));
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        EXPECT_EQ(info.default_value, 0.5);
        EXPECT_EQ(f.value(i), 0.5);
    }
    clap::ParamInfo info;
    EXPECT_FALSE(f.params->get_info(p, 4, &info));
    EXPECT_FALSE(f.params->get_info(p, UINT32_MAX, &info));
    EXPECT_FALSE(f.params->get_info(p, 0, nullptr));
    double v = 0.25;
    EXPECT_FALSE(f.params->get_value(p, 4, &v));
    EXPECT_FALSE(f.params->get_value(p, clap::kInvalidId, &v));
    EXPECT_EQ(v, 0.25);
    EXPECT_FALSE(f.params->get_value(p, 0, nullptr));
}

TEST(ClapParams, ValueTextIsTheVst2PanelText)
{
    Fixture f;
    const clap::Plugin* p = f.instance.plugin();
    std::srand(1);
    VstInstance vst(vstLibrary());
    ASSERT_TRUE(vst);
    for (float value : {0.0f, 0.5f, 1.0f, 0.9f, 0.123456789f, 1e-7f, 0.999999f}) {
        SCOPED_TRACE(value);
        char text[64];
        ASSERT_TRUE(f.params->value_to_text(p, 2, value, text, sizeof text));
        vst.setParameter(2, value);
        EXPECT_EQ(text, vst.parameterText(vst::effGetParamDisplay, 2));
        double back = kNan;
        ASSERT_TRUE(f.params->text_to_value(p, 2, text, &back));
        EXPECT_NEAR(back, value, 2e-6); // the text is cut off after six decimals
    }
    // Values a host should not send still get the text the VST 2 panel shows.
    for (float value : {std::numeric_limits<float>::quiet_NaN(), 1.5f, -0.25f, 1e30f}) {
        SCOPED_TRACE(value);
        char text[64];
        ASSERT_TRUE(f.params->value_to_text(p, 1, value, text, sizeof text));
        vst.setParameter(1, value);
        EXPECT_EQ(text, vst.parameterText(vst::effGetParamDisplay, 1));
    }
    char nine[9];
    EXPECT_TRUE(f.params->value_to_text(p, 0, 0.5, nine, sizeof nine));
    EXPECT_STREQ(nine, "0.500000");
    char eight[8] = "garbage";
    EXPECT_FALSE(f.params->value_to_text(p, 0, 0.5, eight, sizeof eight));
    EXPECT_STREQ(eight, "");
    EXPECT_FALSE(f.params->value_to_text(p, 4, 0.5, nine, sizeof nine));
    EXPECT_FALSE(f.params->value_to_text(p, 0, 0.5, nullptr, 64));
    EXPECT_FALSE(f.params->value_to_text(p, 0, 0.5, nine, 0));
}

TEST(ClapParams, TextToValueReadsWhatAUserTypesClampedIntoTheRange)
{
    Fixture f;
    const clap::Plugin* p = f.instance.plugin();
    struct Case {
        const char* text;
        bool read;
        double value;
    };
    for (const Case& c : {Case{"0.25", true, 0.25}, Case{" 0,75 ", true, 0.75}, Case{"1", true, 1.0},
                          Case{"2.5", true, 1.0}, Case{"-0.1", true, 0.0}, Case{"", false, 0.0},
                          Case{"abc", false, 0.0}, Case{"0.5dB", false, 0.0}, Case{"nan", false, 0.0}}) {
        SCOPED_TRACE(c.text);
        double value = -7.0;
        EXPECT_EQ(f.params->text_to_value(p, 1, c.text, &value), c.read);
        EXPECT_EQ(value, c.read ? c.value : -7.0);
    }
    double value = -7.0;
    EXPECT_FALSE(f.params->text_to_value(p, 4, "0.5", &value));
    EXPECT_FALSE(f.params->text_to_value(p, 0, nullptr, &value));
    EXPECT_FALSE(f.params->text_to_value(p, 0, "0.5", nullptr));
    EXPECT_EQ(value, -7.0);
}

// flush is how a host sets values while nothing processes; process applies
// the same rules to the events of a block.
TEST(ClapParams, FlushTakesValueEventsForOurParametersAndNothingElse)
{
    Fixture f;
    ClapEventList events;
    events.addParamValue(0, 0, 0.75);
    events.addParamValue(0, 1, 1.5);  // clamped
    events.addParamValue(0, 2, -1.0); // clamped
    events.addParamValue(0, 3, kNan); // ignored
    events.addParamValue(0, 4, 0.1);  // no such parameter
    events.addParamValue(0, clap::kInvalidId, 0.1);
    clap::EventParamValue other = {};
    other.header = {sizeof other, 0, clap::kCoreEventSpace, clap::kEventParamMod, 0};
    other.param_id = 3;
    other.value = 0.9;
    events.addRaw(other.header); // a modulation: our parameters take none
    other.header.type = clap::kEventParamValue;
    other.header.space_id = 1;
    events.addRaw(other.header); // another event space
    other.header.space_id = clap::kCoreEventSpace;
    other.header.size = sizeof other - 8;
    events.addRaw(other.header); // too short to hold a value
    f.flush(events);
    EXPECT_EQ(f.values(), (std::vector<double>{0.75, 1.0, 0.0, 0.5}));

    events.clear();
    events.addParamValue(0, 3, 0.25);
    events.addParamValue(0, 3, 0.125); // the later of two wins
    f.flush(events);
    EXPECT_EQ(f.value(3), 0.125);
    f.params->flush(f.instance.plugin(), nullptr, nullptr);
    EXPECT_EQ(f.value(3), 0.125);
}

TEST(ClapParams, ABlocksEventsAreTheValuesAfterIt)
{
    Fixture f;
    ASSERT_TRUE(f.instance.activate(48000.0, 1, 64));
    ASSERT_TRUE(f.instance.startProcessing());
    std::vector<float> in(64, 0.1f), outLeft(64), outRight(64);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    ClapEventList events;
    events.addParamValue(10, 1, 0.2);
    events.addParamValue(20, 1, 0.3);
    events.addParamValue(63, 2, 0.9);
    events.addParamValue(64, 3, 0.6); // past the end: holds from the next block
    ClapStereoProcess block(inputs, outputs, 64, events.record(), nullptr);
    block.output.constant_mask = 3;
    EXPECT_EQ(f.instance.process(block.record), clap::kProcessContinue);
    EXPECT_EQ(block.output.constant_mask, 0u);
    EXPECT_EQ(f.values(), (std::vector<double>{0.5, static_cast<double>(0.3f), static_cast<double>(0.9f),
                                               static_cast<double>(0.6f)}));
}

// ---- state -------------------------------------------------------------------------------

TEST(ClapState, SavesTheSixteenBytesOfTheVst2ChunkThroughShortWrites)
{
    Fixture f;
    ClapEventList events;
    const float set[4] = {0.1f, 0.2f, 0.3f, 0.9f};
    for (std::uint32_t i = 0; i < 4; ++i)
        events.addParamValue(0, i, set[i]);
    f.flush(events);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{16}, SIZE_MAX}) {
        SCOPED_TRACE(chunk);
        ClapOutputStream out(chunk);
        ASSERT_TRUE(f.state->save(f.instance.plugin(), out.record()));
        EXPECT_EQ(out.bytes(), stateBytes(set));
    }
    const float neutral[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    Fixture fresh;
    ClapOutputStream out;
    ASSERT_TRUE(fresh.state->save(fresh.instance.plugin(), out.record()));
    EXPECT_EQ(out.bytes(), stateBytes(neutral));
    EXPECT_EQ(out.bytes(), (std::vector<unsigned char>{0, 0, 0, 0x3f, 0, 0, 0, 0x3f, 0, 0, 0, 0x3f, 0, 0, 0, 0x3f}));
}

// A project moves between the formats: the CLAP state is the VST 2 chunk.
TEST(ClapState, IsTheVst2ChunkOfTheSameValuesBothWays)
{
    const float set[4] = {0.125f, 0.875f, 0.3f, 1.0f};
    std::srand(1);
    VstInstance vst(vstLibrary());
    ASSERT_TRUE(vst);
    for (std::int32_t i = 0; i < 4; ++i)
        vst.setParameter(i, set[i]);
    Fixture f;
    ClapInputStream fromVst2(vst.chunk());
    ASSERT_TRUE(f.state->load(f.instance.plugin(), fromVst2.record()));
    EXPECT_EQ(f.values(), (std::vector<double>{0.125, 0.875, 0.3f, 1.0}));
    ClapOutputStream saved;
    ASSERT_TRUE(f.state->save(f.instance.plugin(), saved.record()));
    EXPECT_EQ(saved.bytes(), vst.chunk());
}

TEST(ClapState, AFailingStreamFailsTheSave)
{
    Fixture f;
    for (int failAfter : {0, 2}) {
        ClapOutputStream failing(4, failAfter);
        EXPECT_FALSE(f.state->save(f.instance.plugin(), failing.record())) << failAfter;
    }
    ClapOutputStream stuck(0); // moves nothing, forever
    EXPECT_FALSE(f.state->save(f.instance.plugin(), stuck.record()));
    EXPECT_FALSE(f.state->save(f.instance.plugin(), nullptr));
}

TEST(ClapState, LoadTakesSixteenBytesThroughShortReadsWithTheChunksSafeForms)
{
    const float set[4] = {0.1f, 0.2f, 0.3f, 0.9f};
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
        SCOPED_TRACE(chunk);
        Fixture f;
        std::vector<unsigned char> bytes = stateBytes(set);
        bytes.insert(bytes.end(), {1, 2, 3, 4}); // bytes past the first 16 are not ours
        ClapInputStream in(bytes, chunk);
        ASSERT_TRUE(f.state->load(f.instance.plugin(), in.record()));
        EXPECT_EQ(in.position(), 16u);
        EXPECT_EQ(f.values(), (std::vector<double>{0.1f, 0.2f, 0.3f, 0.9f}));
    }
    // A value that is not a number keeps its parameter; others are clamped.
    Fixture f;
    const float odd[4] = {std::numeric_limits<float>::quiet_NaN(), 7.0f, -0.5f, 0.25f};
    ClapInputStream in(stateBytes(odd));
    ASSERT_TRUE(f.state->load(f.instance.plugin(), in.record()));
    EXPECT_EQ(f.values(), (std::vector<double>{0.5, 1.0, 0.0, 0.25}));
}

TEST(ClapState, AShortOrFailingStreamChangesNothing)
{
    const float set[4] = {0.1f, 0.2f, 0.3f, 0.9f};
    const std::vector<unsigned char> whole = stateBytes(set);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int failAfter;
    };
    for (const Case& c : {Case{"empty", {}, -1}, Case{"15 bytes", {whole.begin(), whole.end() - 1}, -1},
                          Case{"fails at once", whole, 0}, Case{"fails after 8 bytes", whole, 2}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ClapInputStream in(c.bytes, 4, c.failAfter);
        EXPECT_FALSE(f.state->load(f.instance.plugin(), in.record()));
        EXPECT_EQ(f.values(), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
    }
    Fixture f;
    EXPECT_FALSE(f.state->load(f.instance.plugin(), nullptr));
}

// ---- lifecycle and bad blocks ------------------------------------------------------------------

TEST(ClapLifecycle, ActivatesOnceWithAUsableRateAndProcessesOnlyBetweenStartAndStop)
{
    Fixture f;
    const clap::Plugin* p = f.instance.plugin();
    std::vector<float> in(32, 0.25f), out(32, 9.0f);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out.data(), out.data()};
    ClapStereoProcess block(inputs, outputs, 32, nullptr, nullptr);

    EXPECT_FALSE(p->start_processing(p));
    EXPECT_EQ(p->process(p, &block.record), clap::kProcessError);
    for (double rate : {0.0, -44100.0, kNan, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(p->activate(p, rate, 1, 32)) << rate;
    EXPECT_FALSE(p->activate(p, 44100.0, 0, 0));
    ASSERT_TRUE(p->activate(p, 44100.0, 1, 32));
    EXPECT_FALSE(p->activate(p, 48000.0, 1, 32));                 // already active
    EXPECT_EQ(p->process(p, &block.record), clap::kProcessError); // not started
    EXPECT_EQ(out[0], 9.0f);
    ASSERT_TRUE(p->start_processing(p));
    EXPECT_EQ(p->process(p, &block.record), clap::kProcessContinue);
    EXPECT_NE(out[0], 9.0f);
    EXPECT_EQ(p->process(p, nullptr), clap::kProcessError);
    p->stop_processing(p);
    out.assign(32, 9.0f);
    EXPECT_EQ(p->process(p, &block.record), clap::kProcessError);
    EXPECT_EQ(out[0], 9.0f);
    p->deactivate(p);
    EXPECT_FALSE(p->start_processing(p));
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 32));
    p->deactivate(p);
}

// A block the instance cannot take is refused whole: kProcessError, the
// outputs untouched, the events not applied, and the filters as they were,
// so the next good block sounds as if the bad one never came.
TEST(ClapLifecycle, ABadBlockIsRefusedAndChangesNothing)
{
    constexpr std::uint32_t kMax = 64;
    using Spoil = std::function<void(ClapStereoProcess&)>;
    struct Case {
        const char* what;
        Spoil spoil;
    };
    const std::vector<Case> cases = {
        {"more frames than the activated maximum", [](ClapStereoProcess& b) { b.record.frames_count = kMax + 1; }},
        {"no input port", [](ClapStereoProcess& b) { b.record.audio_inputs_count = 0; }},
        {"two output ports", [](ClapStereoProcess& b) { b.record.audio_outputs_count = 2; }},
        {"no input buffers", [](ClapStereoProcess& b) { b.record.audio_inputs = nullptr; }},
        {"no output buffers", [](ClapStereoProcess& b) { b.record.audio_outputs = nullptr; }},
        {"a mono input", [](ClapStereoProcess& b) { b.input.channel_count = 1; }},
        {"three output channels", [](ClapStereoProcess& b) { b.output.channel_count = 3; }},
        {"no input channels", [](ClapStereoProcess& b) { b.input.channel_count = 0; }},
        {"no sample pointers", [](ClapStereoProcess& b) { b.output.data32 = nullptr; }},
        {"a missing right channel", [](ClapStereoProcess& b) { b.outputs32[1] = nullptr; }},
        {"64-bit output for 32-bit input",
         [](ClapStereoProcess& b) {
             b.output.data32 = nullptr;
             b.output.data64 = b.outputs64;
             b.outputs64[0] = b.outputs64[1] = reinterpret_cast<double*>(b.outputs32[0]);
         }},
    };
    std::vector<float> left(kMax + 1), right(kMax + 1);
    for (std::uint32_t i = 0; i <= kMax; ++i) {
        left[i] = std::sin(0.2f * i);
        right[i] = std::cos(0.3f * i);
    }
    const float* inputs[2] = {left.data(), right.data()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClapHost host;
        std::srand(7);
        ClapInstance tested(clapLibrary(), host.record(), kClapPluginId);
        std::srand(7);
        ClapInstance untouched(clapLibrary(), host.record(), kClapPluginId);
        ASSERT_TRUE(tested && untouched);
        for (ClapInstance* i : {&tested, &untouched}) {
            ASSERT_TRUE(i->activate(44100.0, 1, kMax));
            ASSERT_TRUE(i->startProcessing());
        }
        std::vector<float> outLeft(kMax + 1, 9.0f), outRight(kMax + 1, 9.0f);
        float* outputs[2] = {outLeft.data(), outRight.data()};
        ClapEventList events;
        events.addParamValue(3, 0, 1.0);
        ClapStereoProcess bad(inputs, outputs, kMax, events.record(), nullptr);
        c.spoil(bad);
        EXPECT_EQ(tested.process(bad.record), clap::kProcessError);
        EXPECT_EQ(outLeft, std::vector<float>(kMax + 1, 9.0f));
        EXPECT_EQ(outRight, std::vector<float>(kMax + 1, 9.0f));

        std::vector<float> expectLeft(kMax), expectRight(kMax);
        float* expected[2] = {expectLeft.data(), expectRight.data()};
        ClapStereoProcess good(inputs, outputs, kMax, nullptr, nullptr);
        ClapStereoProcess reference(inputs, expected, kMax, nullptr, nullptr);
        ASSERT_EQ(tested.process(good.record), clap::kProcessContinue);
        ASSERT_EQ(untouched.process(reference.record), clap::kProcessContinue);
        for (std::uint32_t i = 0; i < kMax; ++i) {
            ASSERT_EQ(toBits32(outLeft[i]), toBits32(expectLeft[i])) << i;
            ASSERT_EQ(toBits32(outRight[i]), toBits32(expectRight[i])) << i;
        }
        const auto* params = tested.extension<clap::PluginParams>(clap::kExtParams);
        double value = kNan;
        ASSERT_TRUE(params->get_value(tested.plugin(), 0, &value));
        EXPECT_EQ(value, 0.5);
    }
}

// After a deactivate the host may have jumped or changed the rate: the next
// activation starts from silent filters, while the noise words run on. The
// core, seeded alike, is the reference; reset does the same while active.
TEST(ClapLifecycle, ReactivationAndResetStartFromSilentFilters)
{
    namespace core = ostrelline::core;
    constexpr std::uint32_t kFrames = 128;
    std::vector<float> left(kFrames), right(kFrames);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        left[i] = 0.8f * std::sin(0.05f * i);
        right[i] = 0.5f * std::sin(0.11f * i);
    }
    const float* inputs[2] = {left.data(), right.data()};

    enum class Restart { reactivate, reset };
    for (Restart restart : {Restart::reactivate, Restart::reset}) {
        SCOPED_TRACE(restart == Restart::reactivate ? "deactivate, activate" : "reset");
        ClapHost host;
        std::srand(3);
        ClapInstance clap(clapLibrary(), host.record(), kClapPluginId);
        core::StereoEffect reference;
        std::srand(3);
        core::seedStereoEffect(reference);
        const core::ParameterValues neutral;

        std::vector<float> outLeft(kFrames), outRight(kFrames), refLeft(kFrames), refRight(kFrames);
        float* outputs[2] = {outLeft.data(), outRight.data()};
        float* refOutputs[2] = {refLeft.data(), refRight.data()};
        ASSERT_TRUE(clap.activate(44100.0, 1, kFrames));
        ASSERT_TRUE(clap.startProcessing());
        for (int block = 0; block < 2; ++block) {
            if (block == 1) {
                if (restart == Restart::reactivate) {
                    clap.deactivate();
                    ASSERT_TRUE(clap.activate(44100.0, 1, kFrames));
                    ASSERT_TRUE(clap.startProcessing());
                } else {
                    clap.plugin()->reset(clap.plugin());
                }
                core::clearStereoFilters(reference);
            }
            ClapStereoProcess process(inputs, outputs, kFrames, nullptr, nullptr);
            ASSERT_EQ(clap.process(process.record), clap::kProcessContinue);
            core::processStereoBlock(reference, 44100.0, neutral, inputs, refOutputs, kFrames);
            for (std::uint32_t i = 0; i < kFrames; ++i) {
                ASSERT_EQ(toBits32(outLeft[i]), toBits32(refLeft[i])) << "block " << block << " frame " << i;
                ASSERT_EQ(toBits32(outRight[i]), toBits32(refRight[i])) << "block " << block << " frame " << i;
            }
        }
    }
}

} // namespace

// Our test host against a CLAP plug-in we did not write: Debian's ZamEQ2,
// where zam-plugins is installed. If our declarations of the records were
// off, its descriptor, parameter and port records would read as nonsense
// here, or its process call would fail; what it answers is what qtractor's
// scanner reports for it (12 controls, one mono input and output).
#include "loader/clap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ostrelline::loader;

constexpr const char* kZamEq2 = "/usr/lib/clap/ZamEQ2.clap";

TEST(ClapThirdParty, OurHostReadsZamEq2AndRunsABlockThroughIt)
{
    if (!std::ifstream(kZamEq2).good())
        GTEST_SKIP() << kZamEq2 << " not installed";
    ClapLibrary library(kZamEq2);
    ASSERT_TRUE(library.loaded()) << library.error();
    EXPECT_EQ(library.entry()->clap_version.major, 1u);
    const clap::PluginFactory* factory = library.factory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const clap::PluginDescriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
    EXPECT_STREQ(descriptor->name, "ZamEQ2");
    std::vector<std::string> features;
    for (const char* const* f = descriptor->features; *f != nullptr; ++f)
        features.push_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "equalizer", "mono"}));

    ClapHost host;
    ClapInstance instance(library, host.record(), descriptor->id);
    ASSERT_TRUE(instance);
    const auto* params = instance.extension<clap::PluginParams>(clap::kExtParams);
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->count(instance.plugin()), 12u);
    clap::ParamInfo info;
    ASSERT_TRUE(params->get_info(instance.plugin(), 0, &info));
    EXPECT_LT(info.min_value, info.default_value);
    EXPECT_LT(info.default_value, info.max_value);
    EXPECT_LT(std::strlen(info.name), clap::kNameSize);
    const auto* ports = instance.extension<clap::PluginAudioPorts>(clap::kExtAudioPorts);
    ASSERT_NE(ports, nullptr);
    for (bool isInput : {true, false}) {
        clap::AudioPortInfo port;
        ASSERT_EQ(ports->count(instance.plugin(), isInput), 1u);
        ASSERT_TRUE(ports->get(instance.plugin(), 0, isInput, &port));
        EXPECT_EQ(port.channel_count, 1u);
        EXPECT_NE(port.flags & clap::kAudioPortIsMain, 0u);
    }

    ASSERT_TRUE(instance.activate(48000.0, 1, 256));
    ASSERT_TRUE(instance.startProcessing());
    std::vector<float> in(256, 0.25f), out(256, 9.0f);
    float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    clap::AudioBuffer input = {inputs, nullptr, 1, 0, 0};
    clap::AudioBuffer output = {outputs, nullptr, 1, 0, 0};
    ClapEventList events;
    events.addParamValue(10, info.id, info.default_value);
    ClapEventSink sink;
    const clap::Process process = {-1, 256, nullptr, &input, &output, 1, 1, events.record(), sink.record()};
    EXPECT_NE(instance.process(process), clap::kProcessError);
    EXPECT_NE(out[255], 9.0f);
}

} // namespace

// Every entry of the CLAP plug-in with what a careless or hostile host sends:
// indices and ids just past the count and far past it, the invalid id, null
// pointers, sizes of nothing and far too much, before activation and while
// processing. Each gets false, null or kProcessError, and the instance then
// plays bit for bit like one that never saw those calls.
#include "deliverables.h"
#include "float_bits.h"

#include "core/limits.h"
#include "loader/clap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using ostrelline::loader::ClapEventList;
using ostrelline::loader::ClapHost;
using ostrelline::loader::ClapInstance;
using ostrelline::loader::ClapStereoProcess;
using ostrelline::testing::clapLibrary;
using ostrelline::testing::kClapPluginId;
using ostrelline::testing::toBits32;

constexpr std::uint32_t kMax = 256;

// -1 as the host's unsigned number, the count, one past it, the largest
// signed number and CLAP's invalid id.
const std::uint32_t kOutOfRange[] = {0xFFFFFFFFu, 4, 5, INT32_MAX, clap::kInvalidId};

struct Call {
    std::string what;
    std::function<bool()> call; // true when the answer is the refusal expected
};

std::vector<Call> hostCalls(const ClapInstance& instance)
{
    const clap::Plugin* p = instance.plugin();
    const auto* params = instance.extension<clap::PluginParams>(clap::kExtParams);
    const auto* ports = instance.extension<clap::PluginAudioPorts>(clap::kExtAudioPorts);
    const auto* state = instance.extension<clap::PluginState>(clap::kExtState);
    std::vector<Call> calls;
    for (std::uint32_t index : kOutOfRange) {
        const std::string n = std::to_string(index);
        calls.push_back({"param get_info " + n, [=] {
                             clap::ParamInfo info;
                             return !params->get_info(p, index, &info);
                         }});
        calls.push_back({"param get_value " + n, [=] {
                             double value = 0.25;
                             return !params->get_value(p, index, &value) && value == 0.25;
                         }});
        calls.push_back({"value_to_text " + n, [=] {
                             char text[32] = "untouched";
                             return !params->value_to_text(p, index, 0.5, text, sizeof text);
                         }});
        calls.push_back({"text_to_value " + n, [=] {
                             double value = 0.25;
                             return !params->text_to_value(p, index, "0.5", &value) && value == 0.25;
                         }});
        calls.push_back({"audio port " + n, [=] {
                             clap::AudioPortInfo info;
                             return !ports->get(p, index, true, &info) && !ports->get(p, index, false, &info);
                         }});
        calls.push_back({"plug-in descriptor " + n, [=] {
                             const clap::PluginFactory* factory = clapLibrary().factory();
                             return factory->get_plugin_descriptor(factory, index) == nullptr;
                         }});
    }
    calls.push_back({"get_info into null", [=] { return !params->get_info(p, 0, nullptr); }});
    calls.push_back({"get_value into null", [=] { return !params->get_value(p, 0, nullptr); }});
    calls.push_back({"value_to_text into null", [=] { return !params->value_to_text(p, 0, 0.5, nullptr, 32); }});
    calls.push_back({"value_to_text of no room", [=] {
                         char text[1] = {'x'};
                         return !params->value_to_text(p, 0, 0.5, text, 0) && text[0] == 'x';
                     }});
    calls.push_back({"value_to_text of too little room", [=] {
                         char text[4] = "abc";
                         return !params->value_to_text(p, 0, 0.5, text, sizeof text) && text[0] == '\0';
                     }});
    calls.push_back({"text_to_value of null", [=] {
                         double value = 0.25;
                         return !params->text_to_value(p, 0, nullptr, &value) && value == 0.25;
                     }});
    calls.push_back({"text_to_value into null", [=] { return !params->text_to_value(p, 0, "0.5", nullptr); }});
    calls.push_back({"flush of nothing", [=] {
                         params->flush(p, nullptr, nullptr);
                         return true;
                     }});
    calls.push_back({"flush of ids that are none of ours", [=] {
                         ClapEventList events;
                         for (std::uint32_t id : kOutOfRange)
                             events.addParamValue(0, id, 0.9);
                         params->flush(p, events.record(), nullptr);
                         return true;
                     }});
    calls.push_back({"audio port into null", [=] { return !ports->get(p, 0, true, nullptr); }});
    calls.push_back({"state save to null", [=] { return !state->save(p, nullptr); }});
    calls.push_back({"state load from null", [=] { return !state->load(p, nullptr); }});
    calls.push_back({"extension null", [=] { return p->get_extension(p, nullptr) == nullptr; }});
    calls.push_back({"process null", [=] { return p->process(p, nullptr) == clap::kProcessError; }});
    // Largest blocks beyond what may be asked of an instance, and a minimum
    // above the maximum: refused, and an active instance stays as it was.
    const std::uint32_t bound = ostrelline::core::kMaxBlockFrames;
    const std::uint32_t sizes[][2] = {{1, 0}, {0, 0}, {1, bound + 1}, {1, UINT32_MAX}, {64, 32}, {bound, bound + 1}};
    for (const auto& size : sizes)
        calls.push_back({"activate " + std::to_string(size[0]) + " to " + std::to_string(size[1]) + " frames",
                         [=] { return !p->activate(p, 44100.0, size[0], size[1]); }});
    calls.push_back({"activate at no rate", [=] { return !p->activate(p, 0.0, 1, kMax); }});
    return calls;
}

void expectRefusals(const ClapInstance& instance, const char* when)
{
    for (const Call& call : hostCalls(instance))
        EXPECT_TRUE(call.call()) << call.what << ", " << when;
}

std::vector<float> render(ClapInstance& instance)
{
    std::vector<float> left(kMax), right(kMax), outLeft(kMax), outRight(kMax), output;
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (int block = 0; block < 3; ++block) {
        for (std::uint32_t i = 0; i < kMax; ++i) {
            left[i] = 0.7f * std::sin(0.07f * static_cast<float>(i + block * kMax));
            right[i] = 0.4f * std::sin(0.19f * static_cast<float>(i + block * kMax));
        }
        ClapEventList events;
        events.addParamValue(0, 0, 0.3);
        events.addParamValue(40, 3, 0.71);
        events.addParamValue(90, 1, 0.1 * block);
        events.addParamValue(90, clap::kInvalidId, 0.9);
        ClapStereoProcess process(inputs, outputs, kMax, events.record(), nullptr);
        EXPECT_EQ(instance.process(process.record), clap::kProcessContinue);
        output.insert(output.end(), outLeft.begin(), outLeft.end());
        output.insert(output.end(), outRight.begin(), outRight.end());
    }
    return output;
}

TEST(ClapBoundary, OutOfRangeCallsAreRefusedAndLeaveAWorkingInstance)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    ClapHost host;
    std::srand(21);
    ClapInstance subject(clapLibrary(), host.record(), kClapPluginId);
    std::srand(21);
    ClapInstance reference(clapLibrary(), host.record(), kClapPluginId);
    ASSERT_TRUE(subject && reference);

    expectRefusals(subject, "inactive");
    // Refused activations leave it inactive: a good one still follows.
    ASSERT_TRUE(subject.activate(48000.0, 1, kMax));
    ASSERT_TRUE(reference.activate(48000.0, 1, kMax));
    expectRefusals(subject, "active");
    ASSERT_TRUE(subject.startProcessing());
    ASSERT_TRUE(reference.startProcessing());
    expectRefusals(subject, "processing");

    const std::vector<float> expected = render(reference);
    const std::vector<float> got = render(subject);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(toBits32(got[i]), toBits32(expected[i])) << i;
}

// The bound itself is usable, and a block of that many frames plays.
TEST(ClapBoundary, TheLargestBlockAllowedActivatesAndPlays)
{
    ASSERT_TRUE(clapLibrary().loaded()) << clapLibrary().error();
    const std::uint32_t frames = ostrelline::core::kMaxBlockFrames;
    ClapHost host;
    ClapInstance instance(clapLibrary(), host.record(), kClapPluginId);
    ASSERT_TRUE(instance.activate(44100.0, frames, frames));
    ASSERT_TRUE(instance.startProcessing());
    std::vector<float> in(frames, 0.25f), out(frames, 9.0f), right(frames);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out.data(), right.data()};
    ClapStereoProcess process(inputs, outputs, frames, nullptr, nullptr);
    EXPECT_EQ(instance.process(process.record), clap::kProcessContinue);
    EXPECT_TRUE(std::isfinite(out[frames - 1]) && out[frames - 1] != 9.0f);
}

} // namespace

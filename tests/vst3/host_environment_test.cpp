// The VST 3 plug-in on host threads with their own floating-point settings:
// parameter changes that fall between two floats, at offsets inside blocks,
// in both sample sizes and at two rates, and the texts of such values, must
// give the same bits as in the default environment, and the host's control
// words must be as it left them after every call.
#include "plugins.h"

#include "float_environment.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrelline::loader::Vst3Instance;
using ostrelline::loader::Vst3ParameterPoint;
using namespace Steinberg;
using namespace reliability;

constexpr std::int32_t kFrames = 256;
constexpr int kBlocks = 3;

// Each block's points: every parameter at a few offsets.
std::vector<Vst3ParameterPoint> pointsOf(int block)
{
    std::vector<Vst3ParameterPoint> points;
    const std::int32_t offsets[] = {0, 37, 101, 200};
    for (Vst::ParamID id = 0; id < 4; ++id)
        for (int k = 0; k < 4; ++k)
            points.push_back({id, offsets[(k + static_cast<int>(id)) % 4] + k, betweenFloats(block * 4 + k, static_cast<int>(id))});
    return points;
}

RenderedIn renderIn(const HostEnvironment& environment)
{
    // Everything the test computes is made here, in the default environment.
    StereoInBothFormats input = noiseInBothFormats(kFrames, 7);
    std::vector<Vst3ParameterPoint> points[kBlocks];
    for (int block = 0; block < kBlocks; ++block)
        points[block] = pointsOf(block);
    double textValues[4];
    for (int i = 0; i < 4; ++i)
        textValues[i] = betweenFloats(20 + i, i);
    RenderedIn rendered;
    std::thread thread([&] {
        enterEnvironment(environment);
        const ControlWords host = controlWords();
        auto check = [&] { rendered.controlWordsKept = rendered.controlWordsKept && controlWords() == host; };
        std::srand(1);
        Vst3Instance instance(vst3test::vst3Module());
        float* in[2] = {input.left.data(), input.right.data()};
        double* in64[2] = {input.leftDouble.data(), input.rightDouble.data()};
        std::vector<float> ol(kFrames), orr(kFrames);
        std::vector<double> dol(kFrames), dor(kFrames);
        float* out[2] = {ol.data(), orr.data()};
        double* out64[2] = {dol.data(), dor.data()};
        for (double rate : {44100.0, 37800.0}) {
            for (Vst::SymbolicSampleSizes size : {Vst::kSample32, Vst::kSample64}) {
                instance.setup(rate, kFrames, size);
                instance.activate(true);
                check();
                for (const std::vector<Vst3ParameterPoint>& block : points) {
                    if (size == Vst::kSample32) {
                        instance.process(in, out, 2, kFrames, block);
                        rendered.floats.insert(rendered.floats.end(), ol.begin(), ol.end());
                        rendered.floats.insert(rendered.floats.end(), orr.begin(), orr.end());
                    } else {
                        instance.process(in64, out64, 2, kFrames, block);
                        rendered.doubles.insert(rendered.doubles.end(), dol.begin(), dol.end());
                        rendered.doubles.insert(rendered.doubles.end(), dor.begin(), dor.end());
                    }
                    check();
                }
                instance.activate(false);
            }
        }
        for (Vst::ParamID id = 0; id < 4; ++id) {
            Vst::String128 text{};
            instance.controller()->getParamStringByValue(id, textValues[id], text);
            double parsed = -1.0;
            instance.controller()->getParamValueByString(id, text, parsed);
            check();
            std::string ascii; // the panel's texts are ASCII
            for (int i = 0; i < 128 && text[i] != 0; ++i)
                ascii += static_cast<char>(text[i]);
            rendered.texts.push_back(ascii);
            rendered.parsed.push_back(parsed);
        }
    });
    thread.join();
    return rendered;
}

TEST(Vst3HostEnvironments, ChangesBetweenTwoFloatsGiveTheSameBitsInEveryHostEnvironment)
{
    ASSERT_TRUE(vst3test::vst3Module().loaded()) << vst3test::vst3Module().error();
    expectEveryHostEnvironmentLikeTheDefault(renderIn);
}

} // namespace

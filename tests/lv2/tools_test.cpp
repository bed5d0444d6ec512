// The bundle as it is installed, checked by Debian's own LV2 tools: the
// validator against the LV2 schemas, lilv's lv2info for what a host reads
// from it, and lv2apply rendering a file through it bit for bit like the
// command-line host renders it through the VST 2 plug-in.
#include "tools/tool_runner.h"

#include "float_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using ostrelline::testing::toBits;
using tooltest::runProgram;
using tooltest::RunResult;

namespace {

const char* const kUri = "https://kestrabyte.com/plugins/ostrelline";

// The lv2 component installed into a folder of its own, once per program,
// and the LV2 path pointed at it and at the installed specifications, so the
// tools see this bundle and no other copy of it.
const std::string& installedFolder()
{
    static tooltest::ScratchFolder folder;
    static const std::string installed = [] {
        const std::string prefix = folder.file("lv2");
        const RunResult install =
            runProgram(OSTRELLINE_CMAKE, {"--install", OSTRELLINE_BUILD_DIR, "--component", "lv2", "--prefix", prefix});
        EXPECT_EQ(install.status, 0) << install.out << install.err;
        setenv("LV2_PATH", (prefix + ":" + OSTRELLINE_LV2_SPECIFICATIONS).c_str(), 1);
        return prefix;
    }();
    return installed;
}

// A third-party host that runs the plug-in. A sanitized plug-in needs its
// runtime loaded first in a host that was not built with it (only there: a
// shell script with it preloaded crashes); the host's own leaks are not ours
// to judge.
RunResult runHost(const std::string& program, const std::vector<std::string>& arguments)
{
    if (*OSTRELLINE_SANITIZER_RUNTIME == '\0')
        return runProgram(program, arguments);
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string ownOptions = options != nullptr ? options : "";
    setenv("LD_PRELOAD", OSTRELLINE_SANITIZER_RUNTIME, 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    RunResult result = runProgram(program, arguments);
    unsetenv("LD_PRELOAD");
    if (options != nullptr)
        setenv("ASAN_OPTIONS", ownOptions.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    return result;
}

std::string bundle()
{
    return installedFolder() + "/ostrelline.lv2";
}

TEST(Lv2Tools, TheInstalledBundleHoldsItsTwoTurtleFilesTheLibraryAndItsUi)
{
    const std::vector<std::string> expected{"manifest.ttl", "ostrelline.so", "ostrelline.ttl", "ostrelline_ui.so"};
    const RunResult listing = runProgram("/bin/ls", {"-A", bundle()});
    EXPECT_EQ(tooltest::lines(listing.out), expected);
}

TEST(Lv2Tools, Lv2ValidateFindsNoError)
{
    const RunResult run =
        runProgram(OSTRELLINE_LV2_VALIDATE, {bundle() + "/manifest.ttl", bundle() + "/ostrelline.ttl"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Found 0 errors"), std::string::npos) << run.out << run.err;
}

// What a host shows: the class, the maker, no latency and no required
// feature (lv2:inPlaceBroken would be one), the one X11 UI beside the
// plug-in, then every port as published.
TEST(Lv2Tools, Lv2InfoListsTheEqualiserAndItsPorts)
{
    installedFolder();
    const RunResult run = runProgram(OSTRELLINE_LV2INFO, {kUri});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    for (const char* line : {"\tName:              Ostrelline\n", "\tClass:             Equaliser Plugin\n",
                             "\tAuthor:            kestrabyte\n", "\tHas latency:       no\n",
                             "\tOptional Features: http://lv2plug.in/ns/lv2core#hardRTCapable\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    EXPECT_EQ(out.find("Required Features"), std::string::npos) << out;
    const std::string ui =
        std::string("\tUIs:\n\t\t") + kUri + "#ui\n" + "\t\t\tClass:  http://lv2plug.in/ns/extensions/ui#X11UI\n";
    EXPECT_NE(out.find(ui), std::string::npos) << out;
    EXPECT_NE(out.find("ostrelline.lv2/ostrelline_ui.so\n"), std::string::npos) << out;

    const std::string core = "http://lv2plug.in/ns/lv2core#";
    const std::string groups = "http://lv2plug.in/ns/ext/port-groups#";
    std::string expectedPorts;
    auto port = [&](int index, const std::vector<std::string>& lines) {
        expectedPorts += (index == 0 ? "" : "\n") + std::string("\tPort ") + std::to_string(index) + ":\n";
        for (const std::string& line : lines)
            expectedPorts += "\t\t" + line + "\n";
    };
    const char* const controls[4][2] = {{"high", "High"}, {"hmid", "HMid"}, {"lmid", "LMid"}, {"bass", "Bass"}};
    for (int i = 0; i < 4; ++i)
        port(i, {"Type:        " + core + "ControlPort", "             " + core + "InputPort",
                 "Symbol:      " + std::string(controls[i][0]), "Name:        " + std::string(controls[i][1]),
                 "Minimum:     0.000000", "Maximum:     1.000000", "Default:     0.500000"});
    const char* const audio[4][5] = {{"Input", "in_left", "Left In", "in", "left"},
                                     {"Input", "in_right", "Right In", "in", "right"},
                                     {"Output", "out_left", "Left Out", "out", "left"},
                                     {"Output", "out_right", "Right Out", "out", "right"}};
    for (int i = 0; i < 4; ++i)
        port(4 + i, {"Type:        " + core + "AudioPort", "             " + core + audio[i][0] + "Port",
                     "Symbol:      " + std::string(audio[i][1]), "Name:        " + std::string(audio[i][2]),
                     "Group:       " + std::string(kUri) + "#" + audio[i][3], "Designation: " + groups + audio[i][4]});
    const std::size_t ports = out.find("\tPort 0:");
    ASSERT_NE(ports, std::string::npos) << out;
    EXPECT_EQ(out.substr(ports), expectedPorts);
}

// lv2apply runs the plug-in one frame per run(); both programs start rand()
// from its initial state and make one instance, so both draw the same words.
// Values outside the range reach the LV2 plug-in clamped, a NaN as the
// default it keeps: the VST 2 render gets the values those become.
TEST(Lv2Tools, Lv2ApplyRendersLikeTheVst2PluginInBlocksOfOneFrame)
{
    tooltest::ScratchFolder dir;
    tooltest::Sound in;
    in.channels = 2;
    in.sampleRate = 48000;
    for (int i = 0; i < 3000; ++i) {
        in.samples.push_back(0.6 * std::sin(0.02 * i) + (i % 331 == 0 ? 0.3 : 0.0));
        in.samples.push_back(0.4 * std::sin(0.19 * i) * std::sin(0.001 * i));
    }
    tooltest::writeSound(dir.file("in.wav"), in);

    struct Case {
        std::vector<std::string> lv2apply; // -c SYMBOL VALUE ...
        std::string vst2;                  // --set
    };
    const Case cases[] = {
        {{}, "High=0.5,HMid=0.5,LMid=0.5,Bass=0.5"},
        {{"-c", "high", "0.68", "-c", "hmid", "0.42", "-c", "bass", "0.72"}, "High=0.68,HMid=0.42,LMid=0.5,Bass=0.72"},
        {{"-c", "high", "1.5", "-c", "hmid", "-1", "-c", "lmid", "nan", "-c", "bass", "0.1"},
         "High=1,HMid=0,LMid=0.5,Bass=0.1"},
    };
    for (const Case& c : cases) {
        installedFolder();
        std::vector<std::string> arguments = c.lv2apply;
        arguments.insert(arguments.end(), {"-i", dir.file("in.wav"), "-o", dir.file("lv2.wav"), kUri});
        const RunResult lv2 = runHost(OSTRELLINE_LV2APPLY, arguments);
        ASSERT_EQ(lv2.status, 0) << lv2.err;
        const RunResult vst2 = tooltest::runTool({"render", dir.file("in.wav"), dir.file("vst2.wav"), "--block", "1",
                                                  "--set", c.vst2, "--plugin", OSTRELLINE_VST_PLUGIN});
        ASSERT_EQ(vst2.status, 0) << vst2.err;

        const tooltest::Sound fromLv2 = tooltest::readSound(dir.file("lv2.wav"));
        const tooltest::Sound fromVst2 = tooltest::readSound(dir.file("vst2.wav"));
        ASSERT_EQ(fromLv2.channels, 2);
        ASSERT_EQ(fromLv2.sampleRate, 48000);
        ASSERT_EQ(fromLv2.samples.size(), in.samples.size());
        ASSERT_EQ(fromVst2.samples.size(), in.samples.size());
        for (std::size_t i = 0; i < in.samples.size(); ++i)
            ASSERT_EQ(toBits(fromLv2.samples[i]), toBits(fromVst2.samples[i])) << c.vst2 << ", sample " << i;
    }
}

} // namespace

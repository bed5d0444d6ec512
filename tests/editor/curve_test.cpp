// The editor's curve against what the command-line host measures through the
// built VST 2 plug-in: the same frequencies, within 0.05 dB at every one, at
// the rates hosts run at.
#include "tool_runner.h"

#include "editor/curve.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using tooltest::runTool;

TEST(EditorCurve, AgreesWithTheCommandLineHostsMeasurementWithinFiveHundredthsOfADecibelAtEveryPoint)
{
    tooltest::ScratchFolder dir;
    const struct {
        float values[4]; // High, HMid, LMid, Bass
        double rate;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, 44100.0},    {{1.0f, 0.0f, 1.0f, 0.0f}, 44100.0},
        {{0.2f, 0.8f, 0.3f, 0.9f}, 96000.0},    {{0.0f, 1.0f, 0.0f, 1.0f}, 192000.0},
        {{0.75f, 0.6f, 0.25f, 1.0f}, 192000.0},
    };
    for (const auto& c : cases) {
        std::ostringstream set;
        set.precision(9);
        set << "High=" << c.values[0] << ",HMid=" << c.values[1] << ",LMid=" << c.values[2] << ",Bass=" << c.values[3];
        const tooltest::RunResult run = runTool({"response", "--rate", std::to_string(static_cast<int>(c.rate)),
                                                 "--set", set.str(), "-o", dir.file("r.csv")});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto rows = tooltest::readCsv(dir.file("r.csv"));
        const ostrelline::editor::ResponseCurve curve = ostrelline::editor::responseCurve(c.values, c.rate);
        ASSERT_EQ(rows.size(), curve.frequencies.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_NEAR(rows[i][0], curve.frequencies[i], 5e-7) << i;
            ASSERT_NEAR(rows[i][1], curve.db[i], 0.05)
                << set.str() << " at " << c.rate << " Hz, " << rows[i][0] << " Hz";
        }
    }
}

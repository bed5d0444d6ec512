// An editor host that records what it is asked, for the tests of the
// gestures and the windows: "begin 3", "perform 3 0.750000", "end 3".
#pragma once

#include "editor/editor.h"

#include <string>
#include <vector>

namespace editortest {

struct RecordingHost final : ostrelline::editor::EditorHost {
    float values[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    std::vector<std::string> calls;

    float parameterValue(int index) override { return values[index]; }
    void beginEdit(int index) override { calls.push_back("begin " + std::to_string(index)); }
    void performEdit(int index, float value) override
    {
        values[index] = value;
        calls.push_back(perform(index, value));
    }
    void endEdit(int index) override { calls.push_back("end " + std::to_string(index)); }

    static std::string perform(int index, float value)
    {
        return "perform " + std::to_string(index) + " " + std::to_string(value);
    }
};

} // namespace editortest

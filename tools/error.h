// A failure the user can act on. Every job reports one of these as a single
// line naming the file or argument at fault, and the tool exits with 2.
#pragma once

#include <stdexcept>
#include <string>

namespace ostrelline::tool {

inline constexpr int kExitFailure = 2;

struct ToolError : std::runtime_error {
    ToolError(const std::string& subject, const std::string& message)
        : std::runtime_error(subject.empty() ? message : subject + ": " + message)
    {}
};

} // namespace ostrelline::tool

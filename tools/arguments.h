// The command line of one job: options as "--name VALUE" or "--name=VALUE",
// flags as "--name", everything else positional; "--" ends the options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrelline::tool {

class Arguments {
public:
    Arguments(int argc, char** argv, int first);

    bool done() const { return next_ >= items_.size(); }
    // The current item, when it is this option, is consumed with its value.
    bool option(const char* name, std::string& value);
    bool flag(const char* name);
    // Consumes the current item as positional; refuses an unknown option.
    std::string positional();
    bool helpRequested() const;
    bool versionRequested() const;

private:
    bool anyBeforeEnd(const char* name, const char* shortName) const;

    std::vector<std::string> items_;
    std::size_t next_ = 0;
    bool optionsEnded_ = false;
};

// Whole-text numbers in a closed range, or a ToolError naming the argument.
long parseInteger(const std::string& text, long lowest, long highest, const std::string& argument);
double parseReal(const std::string& text, double lowest, double highest, const std::string& argument);

} // namespace ostrelline::tool

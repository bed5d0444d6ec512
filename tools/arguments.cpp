#include "tools/arguments.h"

#include "tools/error.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ostrelline::tool {

Arguments::Arguments(int argc, char** argv, int first)
{
    for (int i = first; i < argc; ++i)
        items_.emplace_back(argv[i]);
}

bool Arguments::option(const char* name, std::string& value)
{
    if (done() || optionsEnded_)
        return false;
    const std::string& item = items_[next_];
    const std::size_t length = std::strlen(name);
    if (item.compare(0, length, name) != 0)
        return false;
    if (item.size() == length) {
        if (next_ + 1 >= items_.size())
            throw ToolError(name, "needs a value");
        value = items_[next_ + 1];
        next_ += 2;
        return true;
    }
    if (item[length] != '=')
        return false;
    value = item.substr(length + 1);
    ++next_;
    return true;
}

bool Arguments::flag(const char* name)
{
    if (done() || optionsEnded_ || items_[next_] != name)
        return false;
    ++next_;
    return true;
}

std::string Arguments::positional()
{
    if (!optionsEnded_ && items_[next_] == "--") {
        optionsEnded_ = true;
        ++next_;
        if (done())
            return {};
    }
    const std::string& item = items_[next_];
    if (!optionsEnded_ && item.size() > 1 && item[0] == '-')
        throw ToolError(item, "unknown option (see --help)");
    ++next_;
    return item;
}

bool Arguments::helpRequested() const
{
    return anyBeforeEnd("--help", "-h");
}

bool Arguments::versionRequested() const
{
    return anyBeforeEnd("--version", "-V");
}

bool Arguments::anyBeforeEnd(const char* name, const char* shortName) const
{
    for (const std::string& item : items_) {
        if (item == "--")
            return false;
        if (item == name || item == shortName)
            return true;
    }
    return false;
}

long parseInteger(const std::string& text, long lowest, long highest, const std::string& argument)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < lowest || value > highest)
        throw ToolError(argument, "'" + text + "' is not a whole number from " + std::to_string(lowest) + " to "
                                      + std::to_string(highest));
    return value;
}

double parseReal(const std::string& text, double lowest, double highest, const std::string& argument)
{
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "nan", "inf" and hex floats; the range test below
    // lets no NaN through.
    if (text.empty() || *end != '\0' || errno == ERANGE || !(value >= lowest && value <= highest)) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", lowest, highest);
        throw ToolError(argument, "'" + text + "' is not a number from " + range);
    }
    return value;
}

} // namespace ostrelline::tool

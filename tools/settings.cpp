#include "tools/settings.h"

#include "tools/arguments.h"
#include "tools/error.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ostrelline::tool {

namespace {

// Up to this many parameters a description lists them all.
constexpr int kListedInFull = 8;

std::string lowered(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0)
            return false;
    return true;
}

std::uint32_t toBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string shortValue(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", static_cast<double>(value));
    return text;
}

} // namespace

std::vector<ParameterAssignment> parseAssignments(const std::string& argument)
{
    std::vector<ParameterAssignment> assignments;
    std::size_t start = 0;
    while (start <= argument.size()) {
        const std::size_t comma = argument.find(',', start);
        const std::size_t end = comma == std::string::npos ? argument.size() : comma;
        const std::string item = argument.substr(start, end - start);
        const std::size_t equals = item.rfind('=');
        if (equals == std::string::npos || equals == 0)
            throw ToolError("--set " + argument, "'" + item + "' is not NAME=VALUE");
        ParameterAssignment assignment;
        assignment.parameter = item.substr(0, equals);
        assignment.argument = item;
        assignment.value = static_cast<float>(parseReal(item.substr(equals + 1), 0.0, 1.0, "--set " + item));
        assignments.push_back(assignment);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return assignments;
}

int resolveParameter(PluginInstance& plugin, const std::string& parameter, const std::string& argument)
{
    const int count = plugin.parameterCount();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(plugin.parameterName(i));
    for (int i = 0; i < count; ++i)
        if (names[i] == parameter)
            return i;
    int caseless = -1;
    for (int i = 0; i < count; ++i) {
        if (lowered(names[i]) == lowered(parameter)) {
            if (caseless >= 0) {
                caseless = -2;
                break;
            }
            caseless = i;
        }
    }
    if (caseless >= 0)
        return caseless;
    if (allDigits(parameter)) {
        if (parameter.size() <= 6 && std::stoi(parameter) < count)
            return std::stoi(parameter);
        throw ToolError("--set " + argument,
                        "no parameter " + parameter + " (the plug-in has " + std::to_string(count) + ", from 0)");
    }
    std::string known;
    for (int i = 0; i < count && i < 16; ++i)
        known += (i == 0 ? "" : ", ") + names[i];
    if (count > 16)
        known += ", ...";
    throw ToolError("--set " + argument,
                    "no parameter named '" + parameter + "'" + (count > 0 ? " (the plug-in has " + known + ")" : ""));
}

void applyPreset(PluginInstance& plugin, const FxProgram& preset, const std::string& path)
{
    if (preset.uniqueId != plugin.uniqueId())
        throw ToolError(path, "preset for plug-in " + fourCharText(preset.uniqueId) + ", not for this one ("
                                  + fourCharText(plugin.uniqueId()) + ")");
    if (preset.kind == FxProgram::Kind::Parameters) {
        if (preset.parameterCount != plugin.parameterCount())
            throw ToolError(path, "preset holds " + std::to_string(preset.parameterCount)
                                      + " parameters, the plug-in has " + std::to_string(plugin.parameterCount()));
        for (int i = 0; i < preset.parameterCount; ++i)
            plugin.setParameter(i, preset.parameters[i]);
    } else {
        if (!plugin.programsAreChunks())
            throw ToolError(path, "preset holds an opaque chunk, but the plug-in takes its state as parameters");
        plugin.setProgramChunk(preset.chunk);
    }
    plugin.setProgramName(preset.name);
}

void applySetting(PluginInstance& plugin, const Setting& setting)
{
    if (setting.preset)
        applyPreset(plugin, *setting.preset, setting.presetPath.value_or(""));
    for (const ParameterAssignment& assignment : setting.assignments)
        plugin.setParameter(resolveParameter(plugin, assignment.parameter, assignment.argument), assignment.value);
}

std::vector<float> parameterValues(PluginInstance& plugin)
{
    std::vector<float> values;
    for (int i = 0; i < plugin.parameterCount(); ++i)
        values.push_back(plugin.parameter(i));
    return values;
}

std::string describeSettings(PluginInstance& plugin, const std::vector<float>& defaults)
{
    const std::vector<float> values = parameterValues(plugin);
    const bool all = plugin.parameterCount() <= kListedInFull;
    std::string text;
    for (int i = 0; i < plugin.parameterCount(); ++i) {
        const bool changed = i >= static_cast<int>(defaults.size()) || toBits(defaults[i]) != toBits(values[i]);
        if (!all && !changed)
            continue;
        text += (text.empty() ? "" : ", ") + plugin.parameterName(i) + " " + shortValue(values[i]);
    }
    return text.empty() ? "default settings" : text;
}

void printParameterTable(PluginInstance& plugin)
{
    std::printf("  #  %-10s %-13s %s\n", "name", "value", "display");
    for (int i = 0; i < plugin.parameterCount(); ++i) {
        std::printf("  %-2d %-10s ", i, plugin.parameterName(i).c_str());
        char value[32];
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(plugin.parameter(i)));
        const std::string label = plugin.parameterLabel(i);
        std::printf("%-13s %s%s%s\n", value, plugin.parameterDisplay(i).c_str(), label.empty() ? "" : " ",
                    label.c_str());
    }
}

} // namespace ostrelline::tool

// What the user asked the plug-in to be set to: parameters by name or index
// with values 0..1, and presets, applied preset first and then the values.
#pragma once

#include "tools/fxp.h"
#include "tools/plugin.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrelline::tool {

struct ParameterAssignment {
    std::string parameter; // a name the plug-in reports, or an index
    float value = 0.0f;
    std::string argument; // the NAME=VALUE text, for messages
};

struct Setting {
    std::optional<std::string> presetPath;
    std::optional<FxProgram> preset;
    std::vector<ParameterAssignment> assignments;
};

// "High=0.7" or a group "High=0.7,Bass=0.2". Values are checked here, names
// once a plug-in is loaded.
std::vector<ParameterAssignment> parseAssignments(const std::string& argument);

// Exact name first, then the one name that matches ignoring case, then an
// index. A ToolError names the argument and lists the plug-in's names.
int resolveParameter(PluginInstance& plugin, const std::string& parameter, const std::string& argument);

// Refuses a preset made for another plug-in or not fitting this one.
void applyPreset(PluginInstance& plugin, const FxProgram& preset, const std::string& path);
void applySetting(PluginInstance& plugin, const Setting& setting);

std::vector<float> parameterValues(PluginInstance& plugin);

// "High 0.7, HMid 0.5, LMid 0.5, Bass 0.2"; plug-ins with many parameters
// list every one that differs from the given defaults (a fresh instance's
// values, read before any setting), and those beyond the defaults given.
std::string describeSettings(PluginInstance& plugin, const std::vector<float>& defaults);

// Index, name, value (nine digits: the same float read back), display text
// and label of every parameter, on standard output.
void printParameterTable(PluginInstance& plugin);

} // namespace ostrelline::tool

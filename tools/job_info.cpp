// ostrelline info: what a plug-in tells a host about itself.
#include "core/identity.h"
#include "tools/error.h"
#include "tools/jobs.h"
#include "tools/plugin.h"
#include "tools/settings.h"

#include <cstdio>

namespace ostrelline::tool {

const char* const kToolVersion = core::kVersionText;

const char* const kInfoHelp = R"(usage: ostrelline info [--plugin PATH]

Loads the plug-in as a host does and prints which file it loaded (without
--plugin, the first Ostrelline.so of the folders ostrelline --help lists)
and what it reports: its names, unique id, ports, abilities and parameters
with their values and texts.
)";

int runInfo(Arguments& arguments)
{
    std::string pluginPath, value;
    while (!arguments.done()) {
        if (arguments.option("--plugin", value))
            pluginPath = value;
        else
            throw ToolError(arguments.positional(), "unexpected argument");
    }
    if (pluginPath.empty())
        pluginPath = defaultPluginPath();
    PluginLibrary library(pluginPath);
    PluginInstance plugin(library);
    std::printf("  loaded      %s\n", pluginPath.c_str());
    std::printf("  effect      %s\n", plugin.effectName().c_str());
    std::printf("  vendor      %s\n", plugin.vendorString().c_str());
    std::printf("  unique id   %s, version %d\n", fourCharText(plugin.uniqueId()).c_str(), plugin.version());
    std::printf("  ports       %d in, %d out\n", plugin.inputCount(), plugin.outputCount());
    std::printf("  processing  32-bit%s; state as %s\n", plugin.canProcessDouble() ? " and 64-bit" : " only",
                plugin.programsAreChunks() ? "a chunk" : "parameters");
    std::printf("  program     \"%s\"\n", plugin.programName().c_str());
    printParameterTable(plugin);
    return 0;
}

} // namespace ostrelline::tool

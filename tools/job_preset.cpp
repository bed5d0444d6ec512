// ostrelline preset save|show|load: program presets in the .fxp layout hosts
// exchange.
#include "tools/error.h"
#include "tools/fxp.h"
#include "tools/ostrelline_chunk.h"
#include "tools/jobs.h"
#include "tools/plugin.h"
#include "tools/settings.h"
#include "tools/staged_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ostrelline::tool {

const char* const kPresetHelp = R"(usage: ostrelline preset save FILE.fxp [-s|--set NAME=VALUE]... [--preset IN.fxp]
                              [--name NAME] [--params] [-q|--quiet] [--plugin PATH]
       ostrelline preset show FILE.fxp
       ostrelline preset load FILE.fxp [--plugin PATH]

save  writes the plug-in's settings (a fresh instance, the preset IN.fxp if
      given, then the --set values) as a program preset: the plug-in's own
      chunk when it keeps its state as one, else, or with --params, the list
      of parameter values. --name sets the program name stored in it; -q
      prints nothing on success. The file is written as render writes a
      regular file (whole or not at all, keeping a replaced file's mode).
show  prints what the file holds: its kind, the plug-in it is for, the
      program name and the chunk bytes or parameter values. A chunk of
      Ostrelline ('trvx', four little-endian floats) is also decoded into
      its four values as the plug-in takes them (clamped into 0..1), each
      with its band's gain in dB.
load  loads the preset into a fresh instance of the plug-in and prints the
      parameters as the plug-in then reports them. A preset for another
      plug-in, or one that is truncated or malformed, is refused.

--plugin PATH  the VST 2.4 plug-in (default: the Ostrelline.so beside this
               program, else in the VST folders: ostrelline --help)
)";

namespace {

// The first bytes of a chunk that show prints; the rest is counted.
constexpr std::size_t kShownChunkBytes = 256;

void printValue(float value)
{
    // Nine significant digits bring back the same float.
    std::printf("%.9g", static_cast<double>(value));
}

int save(Arguments& arguments)
{
    std::string path, name, value, pluginPath;
    bool nameGiven = false, asParameters = false, quiet = false;
    Setting setting;
    while (!arguments.done()) {
        if (arguments.option("--set", value) || arguments.option("-s", value)) {
            for (const ParameterAssignment& a : parseAssignments(value))
                setting.assignments.push_back(a);
        } else if (arguments.option("--preset", value)) {
            if (setting.presetPath)
                throw ToolError("--preset " + value, "only one preset can be loaded");
            setting.presetPath = value;
        } else if (arguments.option("--name", value)) {
            name = value;
            nameGiven = true;
        } else if (arguments.flag("--quiet") || arguments.flag("-q")) {
            quiet = true;
        } else if (arguments.flag("--params")) {
            asParameters = true;
        } else if (arguments.option("--plugin", value)) {
            pluginPath = value;
        } else if (path.empty()) {
            path = arguments.positional();
        } else {
            throw ToolError(arguments.positional(), "unexpected argument (one preset file is saved)");
        }
    }
    if (path.empty())
        throw ToolError("preset save", "needs the file to write (see ostrelline preset --help)");
    if (pluginPath.empty())
        pluginPath = defaultPluginPath();
    if (setting.presetPath)
        setting.preset = readProgramFile(*setting.presetPath);

    PluginLibrary library(pluginPath);
    PluginInstance plugin(library);
    const std::vector<float> defaults = parameterValues(plugin);
    applySetting(plugin, setting);
    if (nameGiven)
        plugin.setProgramName(name);

    FxProgram program;
    program.uniqueId = plugin.uniqueId();
    program.pluginVersion = plugin.version();
    program.parameterCount = plugin.parameterCount();
    program.name = plugin.programName();
    if (plugin.programsAreChunks() && !asParameters) {
        program.kind = FxProgram::Kind::Chunk;
        program.chunk = plugin.programChunk();
    } else {
        program.kind = FxProgram::Kind::Parameters;
        program.parameters = parameterValues(plugin);
        for (int i = 0; i < program.parameterCount; ++i)
            if (!(program.parameters[i] >= 0.0f && program.parameters[i] <= 1.0f))
                throw ToolError(pluginPath, "parameter " + std::to_string(i) + " reads "
                                                + std::to_string(program.parameters[i])
                                                + ", outside 0..1; it cannot go into a parameter list");
    }
    const std::vector<unsigned char> bytes = encodeProgram(program);

    std::vector<std::string> protectedFiles{pluginPath};
    if (setting.presetPath)
        protectedFiles.push_back(*setting.presetPath);
    StagedOutput staged(path, protectedFiles);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(staged.descriptor(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ToolError(path, std::string("cannot write: ") + std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
    staged.commit();
    if (quiet)
        return 0;
    // The preset itself may be what goes to standard output.
    std::fprintf(
        staged.toStandardOutput() ? stderr : stdout, "%s: %s for %s, program \"%s\" (%s)\n", path.c_str(),
        program.kind == FxProgram::Kind::Chunk ? ("chunk of " + std::to_string(program.chunk.size()) + " bytes").c_str()
                                               : (std::to_string(program.parameterCount) + " parameter values").c_str(),
        fourCharText(program.uniqueId).c_str(), program.name.c_str(), describeSettings(plugin, defaults).c_str());
    return 0;
}

std::string onlyFile(Arguments& arguments, const char* job, std::string* pluginPath)
{
    std::string path, value;
    while (!arguments.done()) {
        if (pluginPath != nullptr && arguments.option("--plugin", value))
            *pluginPath = value;
        else if (path.empty())
            path = arguments.positional();
        else
            throw ToolError(arguments.positional(), "unexpected argument");
    }
    if (path.empty())
        throw ToolError(std::string("preset ") + job, "needs a preset file (see ostrelline preset --help)");
    return path;
}

int show(Arguments& arguments)
{
    const std::string path = onlyFile(arguments, "show", nullptr);
    const FxProgram program = readProgramFile(path);
    const bool chunk = program.kind == FxProgram::Kind::Chunk;
    std::printf("%s: program preset, %s, format version %d\n", path.c_str(),
                chunk ? "opaque chunk ('FPCh')" : "parameter list ('FxCk')", program.formatVersion);
    std::printf("  plug-in     %s, version %d\n", fourCharText(program.uniqueId).c_str(), program.pluginVersion);
    std::printf("  program     \"%s\"\n", program.name.c_str());
    std::printf("  parameters  %d\n", program.parameterCount);
    if (chunk) {
        std::printf("  chunk       %zu bytes\n", program.chunk.size());
        for (std::size_t i = 0; i < program.chunk.size() && i < kShownChunkBytes; ++i)
            std::printf("%s%02x%s", i % 16 == 0 ? "    " : " ", program.chunk[i],
                        i % 16 == 15 || i + 1 == program.chunk.size() ? "\n" : "");
        if (program.chunk.size() > kShownChunkBytes)
            std::printf("    ... %zu more bytes\n", program.chunk.size() - kShownChunkBytes);
        if (const std::optional<core::ParameterValues> values = decodeOstrellineChunk(program)) {
            std::printf("  values     ");
            for (int i = 0; i < core::kParameterCount; ++i) {
                std::printf(" %s ", core::kParameters[i].name);
                printValue(values->value[i]);
                std::printf(" (%s)%s", ostrellineGainText(values->value[i]).c_str(),
                            i + 1 < core::kParameterCount ? "," : "\n");
            }
        }
    } else {
        for (int i = 0; i < program.parameterCount; ++i) {
            std::printf("    %-3d ", i);
            printValue(program.parameters[i]);
            std::printf("\n");
        }
    }
    return 0;
}

int load(Arguments& arguments)
{
    std::string pluginPath;
    const std::string path = onlyFile(arguments, "load", &pluginPath);
    if (pluginPath.empty())
        pluginPath = defaultPluginPath();
    const FxProgram program = readProgramFile(path);
    PluginLibrary library(pluginPath);
    PluginInstance plugin(library);
    applyPreset(plugin, program, path);
    std::printf("%s loaded into %s: program \"%s\"\n", path.c_str(), plugin.effectName().c_str(),
                plugin.programName().c_str());
    printParameterTable(plugin);
    return 0;
}

} // namespace

int runPreset(Arguments& arguments)
{
    if (arguments.done())
        throw ToolError("preset", "needs save, show or load (see ostrelline preset --help)");
    const std::string action = arguments.positional();
    if (action == "save")
        return save(arguments);
    if (action == "show")
        return show(arguments);
    if (action == "load")
        return load(arguments);
    throw ToolError("preset " + action, "unknown; use save, show or load");
}

} // namespace ostrelline::tool

// ostrelline: a command-line VST 2.4 host for rendering files through a
// plug-in, measuring its response and handling its presets.
#include "tools/error.h"
#include "tools/jobs.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

const char* const kUsage = R"(usage: ostrelline JOB [options]   (ostrelline JOB --help for each)

  render IN OUT [--set NAME=VALUE]... [--preset FILE.fxp] [--block N] [--double]
                [--format CONTAINER[:ENCODING]]
      process a sound file through the plug-in
  response [--set NAME=VALUE]... [--preset FILE.fxp] [--rate HZ] [--compare]
           -o PLOT.png|PLOT.svg|DATA.csv
      measure and draw the magnitude response of a setting
  preset save|show|load FILE.fxp ...
      write, inspect or load a program preset
  info
      what the plug-in reports about itself

Every job takes --plugin PATH; the default is the Ostrelline.so beside this
program. Parameters go by the names the plug-in reports (High, HMid, LMid,
Bass) or by index, with values from 0 to 1 (0.5 is neutral for Ostrelline).
A failure prints one line naming the file or argument and exits with 2,
leaving no output file behind.
)";

struct Job {
    const char* name;
    int (*run)(ostrelline::tool::Arguments&);
    const char* const* help;
};

const Job kJobs[] = {
    {"render", ostrelline::tool::runRender, &ostrelline::tool::kRenderHelp},
    {"response", ostrelline::tool::runResponse, &ostrelline::tool::kResponseHelp},
    {"preset", ostrelline::tool::runPreset, &ostrelline::tool::kPresetHelp},
    {"info", ostrelline::tool::runInfo, &ostrelline::tool::kInfoHelp},
};

} // namespace

int main(int argc, char** argv)
{
    using ostrelline::tool::kExitFailure;
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitFailure;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (const Job& job : kJobs) {
        if (std::strcmp(argv[1], job.name) != 0)
            continue;
        try {
            ostrelline::tool::Arguments arguments(argc, argv, 2);
            if (arguments.helpRequested()) {
                std::fputs(*job.help, stdout);
                return 0;
            }
            return job.run(arguments);
        } catch (const ostrelline::tool::ToolError& e) {
            std::fprintf(stderr, "ostrelline: %s\n", e.what());
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "ostrelline: out of memory\n");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ostrelline: %s\n", e.what());
        }
        return kExitFailure;
    }
    std::fprintf(stderr, "ostrelline: %s: unknown job (render, response, preset, info; see --help)\n", argv[1]);
    return kExitFailure;
}

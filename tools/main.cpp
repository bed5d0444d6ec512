// ostrelline: a command-line VST 2.4 host for rendering files through a
// plug-in, measuring its response and handling its presets.
#include "tools/error.h"
#include "tools/jobs.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

const char* const kUsage = R"(usage: ostrelline JOB [options]   (ostrelline JOB -h|--help for each)
       ostrelline -V|--version

  render IN OUT [-s NAME=VALUE]... [--preset FILE.fxp] [-b BITS] [options]
  render IN... -o FOLDER [-j N] [options]
      process sound files through the plug-in; the output's name chooses
      its format (out.flac is FLAC)
  response [-s NAME=VALUE]... [--preset FILE.fxp] [--rate HZ] [--compare]
           -o PLOT.png|PLOT.svg|DATA.csv|-
      measure and draw the magnitude response of a setting
  preset save|show|load FILE.fxp ...
      write, inspect or load a program preset
  info
      what the plug-in reports about itself

Every job takes --plugin PATH; without it the first Ostrelline.so found
beside this program, in ../lib/vst from it, in ~/.vst, /usr/local/lib/vst or
/usr/lib/vst is loaded (ostrelline info says which). Parameters go by the
names the plug-in reports (High, HMid, LMid, Bass) or by index, with values
from 0 to 1: for Ostrelline a band's gain is (value + 0.5)^4, so 0.5 is 0 dB,
1.0 is +14.1 dB and 0 is -24.1 dB.
A failure prints one line naming the file or argument and exits with 2,
leaving no output file behind (a stream already sent stays sent).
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
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
        std::printf("ostrelline %s\n", ostrelline::tool::kToolVersion);
        return 0;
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
            if (arguments.versionRequested()) {
                std::printf("ostrelline %s\n", ostrelline::tool::kToolVersion);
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

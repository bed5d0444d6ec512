// ostrelline-ship-host FORMAT PATH: loads the plug-in at PATH (a file or a
// bundle from an unpacked release archive) as a host of that format does and
// runs one block through it. FORMAT is the install component's name, so the
// archive check can hand every shipped component to its host. Exit status 0
// when the block came out right, 1 with the reason otherwise, 2 when this
// build has no host for FORMAT.
#include "block.h"

#include <cstdio>
#include <cstring>

namespace {

struct Host {
    const char* format;
    std::string (*render)(const std::string& path);
};

const Host kHosts[] = {
    {"vst2", ship::renderVst2}, // on every target
    {"vst3", ship::renderVst3}, // on every target
    {"clap", ship::renderClap}, // on every target
#ifdef OSTRELLINE_SHIP_AU
    {"au", ship::renderAudioUnit},
#endif
#ifdef OSTRELLINE_SHIP_LV2
    {"lv2", ship::renderLv2},
#endif
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostrelline-ship-host FORMAT PATH\n");
        return 2;
    }
    for (const Host& host : kHosts) {
        if (std::strcmp(host.format, argv[1]) != 0)
            continue;
        const std::string error = host.render(argv[2]);
        if (!error.empty()) {
            std::fprintf(stderr, "%s %s: %s\n", argv[1], argv[2], error.c_str());
            return 1;
        }
        std::printf("%s %s: one block of %d frames rendered\n", argv[1], argv[2], ship::kFrames);
        return 0;
    }
    std::fprintf(stderr, "ostrelline-ship-host: no %s host in this build\n", argv[1]);
    return 2;
}

// The library's one way in. Hosts look for VSTPluginMain; older ones for
// main, which is the same function exported under a second name (exports.def
// on Windows, the alias below elsewhere).
#include "interface/audioeffect.h"

#if defined(_WIN32)
#define OSTRELLINE_EXPORT
#else
#define OSTRELLINE_EXPORT __attribute__((visibility("default")))
#endif

// The host's version is only asked to learn whether a host is there at all:
// an answer of 0 means none we can work with. Without a callback there is no
// one to ask, and no instance either; a callback that throws gets none too,
// and its exception goes no further than here.
extern "C" OSTRELLINE_EXPORT vst::AEffect* VST_CALLBACK VSTPluginMain(vst::AudioMasterCallback host)
{
    if (host == nullptr)
        return nullptr;
    try {
        if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    vst::AudioEffect* effect = vst::createEffectInstance(host);
    return effect != nullptr ? effect->getAeffect() : nullptr;
}

#if !defined(_WIN32)
// C++ does not let a function be called main outside the program's own, so
// the second name is given at the assembler level.
extern "C" OSTRELLINE_EXPORT vst::AEffect* VST_CALLBACK
vstPluginMainUnderItsOldName(vst::AudioMasterCallback host) __asm__("main") __attribute__((alias("VSTPluginMain")));
#endif

// A host that scans plug-ins, or reloads one, does it in its own process:
// load, open, run, close, unload, over and over. Whatever the plug-in keeps
// past FreeLibrary piles up in that process. Here the deliverable of this
// build goes through that a thousand times, its block running on a host
// audio thread that outlives every load, and the process's handles, threads,
// TLS slots and committed private memory must end where they began.
#include "loader/library.h"
#include "vst/interface/aeffect.h"
#include "windows_leftovers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vst;
using ostrelline::testing::HostThread;
using ostrelline::testing::ImpulseBlock;

constexpr int kCycles = 1000;

VstIntPtr VST_CALLBACK minimalHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

struct AudioJob {
    AEffect* effect;
    ImpulseBlock block;
};

void processBlock(void* context)
{
    auto* job = static_cast<AudioJob*>(context);
    job->effect->processReplacing(job->effect, job->block.inputs, job->block.outputs, ImpulseBlock::kFrames);
}

// One host's life with the plug-in: empty when it all worked, else what did not.
std::string loadRunUnload(HostThread& audio)
{
    const ostrelline::loader::Library library(OSTRELLINE_PLUGIN_PATH);
    if (!library.loaded())
        return library.error();
    const auto entry = library.function<PluginEntryProc>("VSTPluginMain");
    if (entry == nullptr)
        return "no VSTPluginMain";
    AEffect* effect = entry(minimalHost);
    if (effect == nullptr || effect->magic != kEffectMagic)
        return "VSTPluginMain gave no effect";
    const auto dispatch = [effect](VstInt32 opcode, VstIntPtr value = 0, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, 0, value, nullptr, opt);
    };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 44100.0f);
    dispatch(effSetBlockSize, ImpulseBlock::kFrames);
    dispatch(effMainsChanged, 1);
    AudioJob job{effect, {}};
    audio.run(processBlock, &job);
    dispatch(effMainsChanged, 0);
    dispatch(effClose);
    return job.block.heard() ? std::string() : "the block came out silent or not finite";
}

TEST(LoadCycles, AThousandLoadsLeaveNoHandleThreadOrMemoryBehind)
{
    HostThread audio;
    ASSERT_TRUE(audio.started());
    ostrelline::testing::expectCyclesLeaveNothingBehind(OSTRELLINE_PLUGIN_PATH, kCycles,
                                                        [&audio] { return loadRunUnload(audio); });
}

} // namespace

// The VST 3 module through what a host that scans or reloads plug-ins in its
// own process does a thousand times: open the binary, enter it, create the
// component and its controller, set up, activate, process a block on a host
// audio thread that outlives every load, and take it all down again. The
// process's handles, threads, TLS slots and committed private memory must
// end where they began.
#include "loader/vst3.h"
#include "windows_leftovers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ostrelline::loader::Vst3Instance;
using ostrelline::loader::Vst3Module;
using ostrelline::testing::HostThread;
using ostrelline::testing::ImpulseBlock;

constexpr int kCycles = 1000;

struct AudioJob {
    Vst3Instance& instance;
    ImpulseBlock block;
    bool processed = false;
};

void processBlock(void* context)
{
    auto* job = static_cast<AudioJob*>(context);
    job->processed =
        job->instance.process(job->block.inputs, job->block.outputs, 2, ImpulseBlock::kFrames) == Steinberg::kResultOk;
}

// Empty when it all worked, else what did not.
std::string loadRunUnload(HostThread& audio)
{
    const Vst3Module module(OSTRELLINE_VST3_PATH);
    if (!module.loaded())
        return module.error();
    Vst3Instance instance(module);
    if (!instance.created())
        return instance.error();
    if (!instance.setup(44100.0, ImpulseBlock::kFrames, Steinberg::Vst::kSample32) || !instance.activate(true))
        return "not activated";
    AudioJob job{instance, {}};
    audio.run(processBlock, &job);
    instance.activate(false);
    if (!job.processed)
        return "the block was refused";
    return job.block.heard() ? std::string() : "the block came out silent or not finite";
}

TEST(Vst3LoadCycles, AThousandLoadsLeaveNoHandleThreadOrMemoryBehind)
{
    HostThread audio;
    ASSERT_TRUE(audio.started());
    ostrelline::testing::expectCyclesLeaveNothingBehind(OSTRELLINE_VST3_PATH, kCycles,
                                                        [&audio] { return loadRunUnload(audio); });
}

} // namespace

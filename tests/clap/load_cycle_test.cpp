// The CLAP deliverable through what a host that scans or reloads plug-ins in
// its own process does a thousand times: open the file, init its entry,
// create, activate, process a block on a host audio thread that outlives
// every load, and take it all down again. The process's handles, threads,
// TLS slots and committed private memory must end where they began.
#include "deliverables.h"
#include "loader/clap.h"
#include "windows_leftovers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ostrelline::loader::ClapHost;
using ostrelline::loader::ClapInstance;
using ostrelline::loader::ClapLibrary;
using ostrelline::loader::ClapStereoProcess;
using ostrelline::testing::HostThread;
using ostrelline::testing::ImpulseBlock;

constexpr int kCycles = 1000;

struct AudioJob {
    ClapInstance& instance;
    ImpulseBlock block;
    bool processed = false;
};

// start_processing, process and stop_processing belong to the audio thread.
void processBlock(void* context)
{
    auto* job = static_cast<AudioJob*>(context);
    if (!job->instance.startProcessing())
        return;
    ClapStereoProcess process(job->block.inputs, job->block.outputs, ImpulseBlock::kFrames, nullptr, nullptr);
    job->processed = job->instance.process(process.record) != clap::kProcessError;
    job->instance.stopProcessing();
}

// Empty when it all worked, else what did not.
std::string loadRunUnload(HostThread& audio)
{
    const ClapLibrary library(OSTRELLINE_CLAP_PATH);
    if (!library.loaded())
        return library.error();
    const ClapHost host;
    ClapInstance instance(library, host.record(), ostrelline::testing::kClapPluginId);
    if (!instance)
        return "no instance";
    if (!instance.activate(44100.0, 1, ImpulseBlock::kFrames))
        return "not activated";
    AudioJob job{instance, {}};
    audio.run(processBlock, &job);
    if (!job.processed)
        return "the block was refused";
    return job.block.heard() ? std::string() : "the block came out silent or not finite";
}

TEST(ClapLoadCycles, AThousandLoadsLeaveNoHandleThreadOrMemoryBehind)
{
    HostThread audio;
    ASSERT_TRUE(audio.started());
    ostrelline::testing::expectCyclesLeaveNothingBehind(OSTRELLINE_CLAP_PATH, kCycles,
                                                        [&audio] { return loadRunUnload(audio); });
}

} // namespace

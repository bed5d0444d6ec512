// A host that scans plug-ins, or reloads one, does it in its own process:
// load, open, run, close, unload, over and over. Whatever the plug-in keeps
// past FreeLibrary piles up in that process. Here the deliverable of this
// build goes through that a thousand times, its block running on a host
// audio thread that outlives every load, and the process's handles, threads
// and committed private memory must end where they began.
#include "loader/library.h"
#include "vst/interface/aeffect.h"
#include "windows_leftovers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>

namespace {

using namespace vst;
using ostrelline::testing::processCounts;
using ostrelline::testing::ProcessCounts;

constexpr int kCycles = 1000;
constexpr VstInt32 kFrames = 64;

// ---- the host ---------------------------------------------------------------

VstIntPtr VST_CALLBACK minimalHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// The host's audio thread: started once, before the first load, and asked to
// run one block per cycle.
class AudioThread {
public:
    AudioThread()
        : request_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          thread_(CreateThread(nullptr, 0, &AudioThread::main, this, 0, nullptr))
    {}
    ~AudioThread()
    {
        effect_ = nullptr;
        SetEvent(request_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(done_);
        CloseHandle(request_);
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    bool started() const { return request_ != nullptr && done_ != nullptr && thread_ != nullptr; }

    // An impulse through a stereo block of the effect; true if the output is
    // finite and not silent.
    bool process(AEffect* effect)
    {
        effect_ = effect;
        SetEvent(request_);
        WaitForSingleObject(done_, INFINITE);
        return heard_;
    }

private:
    static DWORD WINAPI main(void* self)
    {
        auto* t = static_cast<AudioThread*>(self);
        for (;;) {
            WaitForSingleObject(t->request_, INFINITE);
            if (t->effect_ == nullptr)
                return 0;
            t->heard_ = t->runBlock();
            SetEvent(t->done_);
        }
    }

    bool runBlock()
    {
        float in[2][kFrames] = {{1.0f}, {1.0f}};
        float out[2][kFrames] = {};
        float* inputs[2] = {in[0], in[1]};
        float* outputs[2] = {out[0], out[1]};
        effect_->processReplacing(effect_, inputs, outputs, kFrames);
        bool heard = false;
        for (const auto& channel : out) {
            for (float sample : channel) {
                if (!std::isfinite(sample))
                    return false;
                heard = heard || sample != 0.0f;
            }
        }
        return heard;
    }

    HANDLE request_;
    HANDLE done_;
    HANDLE thread_;
    AEffect* effect_ = nullptr; // null asks the thread to end
    bool heard_ = false;
};

// One host's life with the plug-in: empty when it all worked, else what did not.
std::string loadRunUnload(AudioThread& audio)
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
    dispatch(effSetBlockSize, kFrames);
    dispatch(effMainsChanged, 1);
    const bool heard = audio.process(effect);
    dispatch(effMainsChanged, 0);
    dispatch(effClose);
    return heard ? std::string() : "the block came out silent or not finite";
}

TEST(LoadCycles, AThousandLoadsLeaveNoHandleThreadOrMemoryBehind)
{
    AudioThread audio;
    ASSERT_TRUE(audio.started());
    // The first load also fills what the process keeps once and for all
    // (the loader's and the heap's own tables).
    ASSERT_EQ(loadRunUnload(audio), "");

    const ProcessCounts before = processCounts();
    std::string failure;
    int cycle = 0;
    while (cycle < kCycles && failure.empty()) {
        failure = loadRunUnload(audio);
        ++cycle;
    }
    const ProcessCounts after = processCounts();
    ASSERT_EQ(failure, "") << "cycle " << cycle;

    ostrelline::testing::expectNothingLeftBehind(OSTRELLINE_PLUGIN_PATH, kCycles, before, after);
}

} // namespace

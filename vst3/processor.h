// The VST 3 processor: one stereo main bus in and out, the four parameters
// as ids 0-3, 32- or 64-bit samples. Each block's parameter queues become
// one list of timed changes, and the core cuts the block at each of them,
// so a change at an offset sounds exactly like VST 2 blocks split there.
#pragma once

#include "core/parameters.h"
#include "core/stereo_effect.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/vstcomponent.h"

#include <atomic>
#include <cstddef>

namespace ostrelline::vst3 {

class Processor : public Steinberg::Vst::Component, public Steinberg::Vst::IAudioProcessor {
public:
    Processor();
    static Steinberg::FUnknown* create(void*);

    // IPluginBase, IComponent
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;

    // IConnectionPoint: the controller hears the rate once connected; the
    // processor itself takes no message.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool) SMTG_OVERRIDE { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return Steinberg::Vst::kNoTail; }

    OBJ_METHODS(Processor, Component)
    DEFINE_INTERFACES
    DEF_INTERFACE(IAudioProcessor)
    END_DEFINE_INTERFACES(Component)
    REFCOUNT_METHODS(Component)

    // A block's changes beyond this many points per parameter are thinned to
    // the first ones and the last, so the value at the block's end is right
    // and nothing on the audio thread allocates. Hosts send a handful.
    static constexpr int kPointsPerParameter = 64;

private:
    // The block's queues as one list sorted by offset; returns its length.
    std::size_t collectChanges(Steinberg::Vst::IParameterChanges* queues, Steinberg::int32 frames);
    void processBlock(Steinberg::Vst::ProcessData& data);
    // The set-up's rate to the controller, for the editor; nothing before a
    // set-up or without a peer.
    void tellSampleRate() noexcept;
    // The stereo pair of the main buses (null when the host gave none) with
    // this block's changes.
    template <class Sample>
    void processBuses(Sample* const* in, Sample* const* out, Steinberg::int32 frames, core::ParameterValues& current,
                      std::size_t changeCount);

    // What getState saves and setState restores, written by the host's
    // threads and by the audio thread at the end of a block that changed a
    // value (core/parameters.h has the order).
    std::atomic<float> values[core::kParameterCount];
    // Audio thread only, and setActive while processing is off.
    core::StereoEffect effect;
    core::ParameterChange changes[core::kParameterCount * kPointsPerParameter];
    double sampleRate;
    bool sampleRateSet = false; // by a set-up, not the fallback
};

} // namespace ostrelline::vst3

// The VST 3 controller: the four parameters as a host's generic panel shows
// them (ids, names and text as in VST 2), kept in step with the processor
// through the component state, and the editor's view over them, which the
// processor's rate reaches through the connection point.
#pragma once

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <vector>

namespace ostrelline::vst3 {

class Controller : public Steinberg::Vst::EditController {
public:
    static Steinberg::FUnknown* create(void*);

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;

    // The SDK's answers, with the arguments it would trip over checked first.
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) SMTG_OVERRIDE;

    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;

    // IConnectionPoint: the processor's rate, for the editor; nothing else.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    void editorAttached(Steinberg::Vst::EditorView* view) SMTG_OVERRIDE;
    void editorRemoved(Steinberg::Vst::EditorView* view) SMTG_OVERRIDE;
    void editorDestroyed(Steinberg::Vst::EditorView* view) SMTG_OVERRIDE;

private:
    double sampleRate = 0.0; // 0 until the processor tells it
    std::vector<Steinberg::Vst::EditorView*> openViews;
};

} // namespace ostrelline::vst3

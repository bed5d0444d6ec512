// The VST 3 controller: the four parameters as a host's generic panel shows
// them (ids, names and text as in VST 2), kept in step with the processor
// through the component state. No editor.
#pragma once

#include "public.sdk/source/vst/vsteditcontroller.h"

namespace ostrelline::vst3 {

class Controller : public Steinberg::Vst::EditController {
public:
    static Steinberg::FUnknown* create(void*);

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
};

} // namespace ostrelline::vst3

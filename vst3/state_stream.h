// The component state through a host's stream, for the processor's
// getState/setState and the controller's setComponentState alike: our own 16
// bytes (core/state.h), or, when a host replaces the VST 2 plug-in in a
// project, the record it kept for that plug-in (vst2_state.h) with the same
// 16 bytes inside.
#pragma once

#include "core/parameters.h"

#include "pluginterfaces/base/ibstream.h"

namespace ostrelline::vst3 {

// values holds the current ones and, on success, the restored ones. A stream
// that is short, damaged or another plug-in's is refused with values as they
// were; a value that is not a number keeps its parameter (core::decodeState).
bool readState(Steinberg::IBStream* stream, core::ParameterValues& values);

bool writeState(Steinberg::IBStream* stream, const core::ParameterValues& values);

} // namespace ostrelline::vst3

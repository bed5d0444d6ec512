// The plug-in's class factory, which the SDK leaves to each plug-in: who
// makes it, and its two classes, the processor (an "Audio Module Class" in
// "Fx|EQ") and its controller. One object for the life of the module.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

namespace ostrelline::vst3 {

Steinberg::IPluginFactory* pluginFactory();

} // namespace ostrelline::vst3

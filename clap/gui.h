// The instance's editor as CLAP hosts embed it: the gui table (x11 on Linux,
// win32 on Windows, never floating), the timer and fd tables that drive it
// from the host's run loop, and the road its edits take to the host.
#pragma once

#include "instance.h"

#include "interface/gui.h"

namespace ostrelline::clap_plugin {

extern const clap::PluginGui kGui;
extern const clap::PluginTimerSupport kTimerSupport;
#if !defined(_WIN32)
extern const clap::PluginPosixFdSupport kPosixFdSupport;
#endif

// Main thread: the editor goes with the instance if the host did not destroy
// it first.
void destroyGui(Instance& self);
// Main thread, after activate set the rate.
void showSampleRate(Instance& self);

// From process or flush: the editor's gestures and values into the host's
// list, oldest first, until the list refuses one (it goes next time).
void sendEdits(Instance& self, const clap::OutputEvents* out);

} // namespace ostrelline::clap_plugin

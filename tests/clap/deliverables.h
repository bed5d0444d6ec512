// The deliverables of this build that the CLAP tests load by path, each
// opened once and kept for the process, as a host keeps what it scanned.
#pragma once

#include "loader/clap.h"

namespace ostrelline::testing {

const loader::ClapLibrary& clapLibrary(); // Ostrelline.clap, Ostrelline64.clap or Ostrelline32.clap
// The VST 2 plug-in of the same target is vsttest::vstLibrary() (vst_host.h).

inline constexpr const char* kClapPluginId = "com.kestrabyte.ostrelline";

} // namespace ostrelline::testing

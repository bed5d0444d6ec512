// The effect as a CLAP plug-in: the descriptor the factory lists and the
// instances it creates. Each instance is a translation table from the CLAP
// records to the core's calls (core/stereo_effect.h and friends).
#pragma once

#include "interface/entry.h"
#include "interface/plugin.h"

namespace ostrelline::clap_plugin {

inline constexpr const char* kPluginId = "com.kestrabyte.ostrelline";

extern const clap::PluginDescriptor kDescriptor;

// A new instance for host, its noise words drawn from the C runtime's rand()
// as the VST 2 effect draws them at construction. Null for a missing host
// record, one of a pre-1.0 version, or when memory runs out.
const clap::Plugin* createPlugin(const clap::Host* host);

} // namespace ostrelline::clap_plugin

// One CLAP instance's record, shared by the plug-in's tables (ostrelline.cpp)
// and its editor's (gui.cpp). The threads and what each touches are told at
// the top of ostrelline.cpp.
#pragma once

#include "edit_queue.h"

#include "core/parameters.h"
#include "core/stereo_effect.h"
#include "interface/plugin.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ostrelline::clap_plugin {

struct Gui;

// The changes one slicing call takes. A block with more is cut where the
// list fills, which is at one of its events, so the cut is one the slicing
// would have made anyway.
inline constexpr std::size_t kChangeCapacity = 64;

struct Instance {
    clap::Plugin plugin;
    const clap::Host* host = nullptr;
    std::atomic<float> values[core::kParameterCount];
    // Set by activate before `active`, read by the audio thread after it.
    double sampleRate = 0.0;
    std::uint32_t maxFrames = 0;
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    bool activatedBefore = false; // main thread
    core::StereoEffect effect;    // the audio thread's, and activate's while inactive
    core::ParameterChange changes[kChangeCapacity];
    EditQueue edits;    // the editor's gestures and values, for the host
    Gui* gui = nullptr; // main thread: the editor, between gui create and destroy
};

inline Instance* instanceOf(const clap::Plugin* plugin)
{
    return plugin != nullptr ? static_cast<Instance*>(plugin->plugin_data) : nullptr;
}

} // namespace ostrelline::clap_plugin

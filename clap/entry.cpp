// The library's one way in: the clap_entry record, the plug-in factory behind
// it and the descriptor of the one plug-in it holds.
#include "ostrelline.h"

#include "core/identity.h"

#include <cstring>

#if defined(_WIN32)
#define OSTRELLINE_EXPORT // exports.def names it, undecorated on both bitnesses
#else
#define OSTRELLINE_EXPORT __attribute__((visibility("default")))
#endif

namespace ostrelline::clap_plugin {

namespace {

const char* const kFeatures[] = {clap::kFeatureAudioEffect, clap::kFeatureEqualizer, clap::kFeatureStereo, nullptr};

} // namespace

// Empty strings rather than null where we have nothing to say: some hosts
// print every field without looking.
const clap::PluginDescriptor kDescriptor = {
    clap::kVersion,
    kPluginId,
    core::kEffectName,
    core::kVendorName,
    "", // url
    "", // manual_url
    "", // support_url
    core::kVersionText,
    "A four-band equaliser",
    kFeatures,
};

} // namespace ostrelline::clap_plugin

namespace {

namespace plugin = ostrelline::clap_plugin;

std::uint32_t CLAP_CALL pluginCount(const clap::PluginFactory*)
{
    return 1;
}

const clap::PluginDescriptor* CLAP_CALL pluginDescriptor(const clap::PluginFactory*, std::uint32_t index)
{
    return index == 0 ? &plugin::kDescriptor : nullptr;
}

const clap::Plugin* CLAP_CALL createPlugin(const clap::PluginFactory*, const clap::Host* host, const char* id)
{
    if (id == nullptr || std::strcmp(id, plugin::kPluginId) != 0)
        return nullptr;
    return plugin::createPlugin(host);
}

const clap::PluginFactory kFactory = {pluginCount, pluginDescriptor, createPlugin};

// Nothing to prepare or release: every instance carries all it needs, so a
// host that calls init more than once, or never, is served the same.
bool CLAP_CALL init(const char*)
{
    return true;
}

void CLAP_CALL deinit() {}

const void* CLAP_CALL factory(const char* id)
{
    if (id == nullptr || std::strcmp(id, clap::kPluginFactoryId) != 0)
        return nullptr;
    return &kFactory;
}

} // namespace

extern "C" OSTRELLINE_EXPORT const clap::PluginEntry clap_entry = {clap::kVersion, init, deinit, factory};

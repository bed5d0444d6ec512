// The CLAP 1.x binary interface: the library's exported entry, the plug-in
// factory it hands out and the descriptor of each plug-in in it.
#pragma once

#include "base.h"

namespace clap {

struct Host;
struct Plugin;

// A library exports one of these as the data symbol clap_entry. init comes
// first and once, deinit last; get_factory answers null for an id it does
// not provide.
struct PluginEntry {
    Version clap_version;
    bool(CLAP_CALL* init)(const char* plugin_path);
    void(CLAP_CALL* deinit)();
    const void*(CLAP_CALL* get_factory)(const char* factory_id);
};

inline constexpr const char* kEntrySymbol = "clap_entry";

// Every string is owned by the library and lives as long as it is loaded.
struct PluginDescriptor {
    Version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // ends with a null pointer
};

inline constexpr const char* kPluginFactoryId = "clap.plugin-factory";

struct PluginFactory {
    std::uint32_t(CLAP_CALL* get_plugin_count)(const PluginFactory* factory);
    const PluginDescriptor*(CLAP_CALL* get_plugin_descriptor)(const PluginFactory* factory, std::uint32_t index);
    // The instance is not initialised yet: the host calls its init next.
    const Plugin*(CLAP_CALL* create_plugin)(const PluginFactory* factory, const Host* host, const char* plugin_id);
};

// Feature strings a descriptor lists.
inline constexpr const char* kFeatureAudioEffect = "audio-effect";
inline constexpr const char* kFeatureEqualizer = "equalizer";
inline constexpr const char* kFeatureStereo = "stereo";

#if CLAP_LAYOUT_64
static_assert(offsetof(PluginEntry, init) == 16);
static_assert(offsetof(PluginEntry, get_factory) == 32);
static_assert(sizeof(PluginEntry) == 40);
static_assert(offsetof(PluginDescriptor, id) == 16);
static_assert(offsetof(PluginDescriptor, features) == 80);
static_assert(sizeof(PluginDescriptor) == 88);
static_assert(sizeof(PluginFactory) == 24);
#else
static_assert(offsetof(PluginEntry, init) == 12);
static_assert(offsetof(PluginEntry, get_factory) == 20);
static_assert(sizeof(PluginEntry) == 24);
static_assert(offsetof(PluginDescriptor, id) == 12);
static_assert(offsetof(PluginDescriptor, features) == 44);
static_assert(sizeof(PluginDescriptor) == 48);
static_assert(sizeof(PluginFactory) == 12);
#endif

} // namespace clap

// The CLAP 1.x binary interface: the plug-in instance record and the host
// record it is created with.
//
// Threads, as the interface assigns them: init, destroy, activate,
// deactivate, get_extension and on_main_thread come on the host's main
// thread; start_processing, stop_processing, reset and process on its audio
// thread, and only while the instance is active.
#pragma once

#include "base.h"
#include "entry.h"

namespace clap {

struct Process;

struct Plugin {
    const PluginDescriptor* desc;
    void* plugin_data; // the plug-in's own pointer
    bool(CLAP_CALL* init)(const Plugin* plugin);
    void(CLAP_CALL* destroy)(const Plugin* plugin);
    bool(CLAP_CALL* activate)(const Plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                              std::uint32_t max_frames_count);
    void(CLAP_CALL* deactivate)(const Plugin* plugin);
    bool(CLAP_CALL* start_processing)(const Plugin* plugin);
    void(CLAP_CALL* stop_processing)(const Plugin* plugin);
    void(CLAP_CALL* reset)(const Plugin* plugin);
    std::int32_t(CLAP_CALL* process)(const Plugin* plugin, const Process* process);
    const void*(CLAP_CALL* get_extension)(const Plugin* plugin, const char* id); // null for an unknown id
    void(CLAP_CALL* on_main_thread)(const Plugin* plugin);
};

struct Host {
    Version clap_version;
    void* host_data; // the host's own pointer
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(CLAP_CALL* get_extension)(const Host* host, const char* extension_id);
    void(CLAP_CALL* request_restart)(const Host* host);
    void(CLAP_CALL* request_process)(const Host* host);
    void(CLAP_CALL* request_callback)(const Host* host);
};

#if CLAP_LAYOUT_64
static_assert(offsetof(Plugin, init) == 16);
static_assert(offsetof(Plugin, activate) == 32);
static_assert(offsetof(Plugin, process) == 72);
static_assert(offsetof(Plugin, on_main_thread) == 88);
static_assert(sizeof(Plugin) == 96);
static_assert(offsetof(Host, host_data) == 16);
static_assert(offsetof(Host, get_extension) == 56);
static_assert(sizeof(Host) == 88);
#else
static_assert(offsetof(Plugin, init) == 8);
static_assert(offsetof(Plugin, activate) == 16);
static_assert(offsetof(Plugin, process) == 36);
static_assert(offsetof(Plugin, on_main_thread) == 44);
static_assert(sizeof(Plugin) == 48);
static_assert(offsetof(Host, host_data) == 12);
static_assert(offsetof(Host, get_extension) == 32);
static_assert(sizeof(Host) == 48);
#endif

} // namespace clap

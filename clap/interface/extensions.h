// The CLAP 1.x binary interface: the plug-in extensions a host asks for by
// id through Plugin::get_extension: audio ports, parameters, state and
// latency. Each is a table of functions the plug-in keeps for as long as the
// instance lives. Every function here comes on the main thread, except
// params flush, which may also come on the audio thread while the instance is
// active but not processing.
#pragma once

#include "base.h"
#include "plugin.h"
#include "process.h"

namespace clap {

// ---- audio ports ------------------------------------------------------------

inline constexpr const char* kExtAudioPorts = "clap.audio-ports";
inline constexpr const char* kPortStereo = "stereo";
inline constexpr const char* kPortMono = "mono";

enum AudioPortFlags : std::uint32_t {
    kAudioPortIsMain = 1u << 0,
    kAudioPortSupports64Bits = 1u << 1,
    kAudioPortPrefers64Bits = 1u << 2,
    kAudioPortRequiresCommonSampleSize = 1u << 3,
};

struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type; // kPortStereo, kPortMono, or null when neither says it
    Id in_place_pair;      // the port of the other direction that may share its buffers, or kInvalidId
};

struct PluginAudioPorts {
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin, bool is_input);
    bool(CLAP_CALL* get)(const Plugin* plugin, std::uint32_t index, bool is_input, AudioPortInfo* info);
};

// ---- parameters -------------------------------------------------------------

inline constexpr const char* kExtParams = "clap.params";

enum ParamInfoFlags : std::uint32_t {
    kParamIsStepped = 1u << 0,
    kParamIsPeriodic = 1u << 1,
    kParamIsHidden = 1u << 2,
    kParamIsReadonly = 1u << 3,
    kParamIsBypass = 1u << 4,
    kParamIsAutomatable = 1u << 5,
};

struct ParamInfo {
    Id id;
    std::uint32_t flags;
    void* cookie; // handed back in that parameter's events
    char name[kNameSize];
    char module[kPathSize]; // a path of groups, "/"-separated; empty for none
    double min_value;
    double max_value;
    double default_value;
};

struct PluginParams {
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin);
    bool(CLAP_CALL* get_info)(const Plugin* plugin, std::uint32_t param_index, ParamInfo* param_info);
    bool(CLAP_CALL* get_value)(const Plugin* plugin, Id param_id, double* out_value);
    // display has room for size characters, the terminator included.
    bool(CLAP_CALL* value_to_text)(const Plugin* plugin, Id param_id, double value, char* display, std::uint32_t size);
    bool(CLAP_CALL* text_to_value)(const Plugin* plugin, Id param_id, const char* display, double* out_value);
    // Parameter events while the instance is not processing.
    void(CLAP_CALL* flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

// ---- state ------------------------------------------------------------------

inline constexpr const char* kExtState = "clap.state";

// Either call may move fewer bytes than asked: the caller loops. The answer
// is the number of bytes moved, 0 at the end of an input stream, -1 on error.
struct InputStream {
    void* ctx;
    std::int64_t(CLAP_CALL* read)(const InputStream* stream, void* buffer, std::uint64_t size);
};

struct OutputStream {
    void* ctx;
    std::int64_t(CLAP_CALL* write)(const OutputStream* stream, const void* buffer, std::uint64_t size);
};

struct PluginState {
    bool(CLAP_CALL* save)(const Plugin* plugin, const OutputStream* stream);
    bool(CLAP_CALL* load)(const Plugin* plugin, const InputStream* stream);
};

// ---- latency ----------------------------------------------------------------

inline constexpr const char* kExtLatency = "clap.latency";

struct PluginLatency {
    std::uint32_t(CLAP_CALL* get)(const Plugin* plugin); // frames, asked while the instance is active
};

// The editor's tables are in gui.h.
inline constexpr const char* kExtGui = "clap.gui";
// An extension a host may ask for and this interface does not declare.
inline constexpr const char* kExtNotePorts = "clap.note-ports";

static_assert(offsetof(AudioPortInfo, flags) == 260);
static_assert(offsetof(AudioPortInfo, channel_count) == 264);
static_assert(offsetof(ParamInfo, cookie) == 8);
static_assert(offsetof(ParamInfo, min_value) == 1296);
static_assert(offsetof(ParamInfo, default_value) == 1312);
static_assert(sizeof(ParamInfo) == 1320);
#if CLAP_LAYOUT_64
static_assert(offsetof(AudioPortInfo, port_type) == 272);
static_assert(offsetof(AudioPortInfo, in_place_pair) == 280);
static_assert(sizeof(AudioPortInfo) == 288);
static_assert(offsetof(ParamInfo, name) == 16);
static_assert(sizeof(PluginAudioPorts) == 16);
static_assert(sizeof(PluginParams) == 48);
static_assert(sizeof(InputStream) == 16);
static_assert(sizeof(PluginState) == 16);
#else
static_assert(offsetof(AudioPortInfo, port_type) == 268);
static_assert(offsetof(AudioPortInfo, in_place_pair) == 272);
static_assert(sizeof(AudioPortInfo) == 276);
static_assert(offsetof(ParamInfo, name) == 12);
static_assert(sizeof(PluginAudioPorts) == 8);
static_assert(sizeof(PluginParams) == 24);
static_assert(sizeof(InputStream) == 8);
static_assert(sizeof(PluginState) == 8);
#endif

} // namespace clap

// The CLAP 1.x binary interface: what an embedded editor needs. The plug-in's
// gui table; the host's gui, timer-support, posix-fd-support and params
// tables; the gesture events an editor's edits go out between.
//
// Threads: every plug-in function here comes on the host's main thread. The
// host's gui functions and request_flush may be called from any thread but
// the audio thread; its timer and fd functions from the main thread.
#pragma once

#include "base.h"
#include "extensions.h"
#include "plugin.h"
#include "process.h"

namespace clap {

// ---- the plug-in's window: kExtGui ---------------------------------------------

inline constexpr const char* kWindowApiX11 = "x11";
inline constexpr const char* kWindowApiWin32 = "win32";
inline constexpr const char* kWindowApiCocoa = "cocoa";
inline constexpr const char* kWindowApiWayland = "wayland";

// The host's window a plug-in embeds in (set_parent) or sits above
// (set_transient), as the api names it.
struct Window {
    const char* api;
    union {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};

// Sizes are physical pixels for x11 and win32, so set_scale applies to them.
struct PluginGui {
    bool(CLAP_CALL* is_api_supported)(const Plugin* plugin, const char* api, bool is_floating);
    bool(CLAP_CALL* get_preferred_api)(const Plugin* plugin, const char** api, bool* is_floating);
    bool(CLAP_CALL* create)(const Plugin* plugin, const char* api, bool is_floating);
    void(CLAP_CALL* destroy)(const Plugin* plugin);
    bool(CLAP_CALL* set_scale)(const Plugin* plugin, double scale);
    bool(CLAP_CALL* get_size)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_CALL* can_resize)(const Plugin* plugin);
    bool(CLAP_CALL* get_resize_hints)(const Plugin* plugin, GuiResizeHints* hints);
    bool(CLAP_CALL* adjust_size)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_CALL* set_size)(const Plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool(CLAP_CALL* set_parent)(const Plugin* plugin, const Window* window);
    bool(CLAP_CALL* set_transient)(const Plugin* plugin, const Window* window);
    void(CLAP_CALL* suggest_title)(const Plugin* plugin, const char* title);
    bool(CLAP_CALL* show)(const Plugin* plugin);
    bool(CLAP_CALL* hide)(const Plugin* plugin);
};

struct HostGui {
    void(CLAP_CALL* resize_hints_changed)(const Host* host);
    bool(CLAP_CALL* request_resize)(const Host* host, std::uint32_t width, std::uint32_t height);
    bool(CLAP_CALL* request_show)(const Host* host);
    bool(CLAP_CALL* request_hide)(const Host* host);
    void(CLAP_CALL* closed)(const Host* host, bool was_destroyed);
};

// ---- the host's run loop --------------------------------------------------------

inline constexpr const char* kExtTimerSupport = "clap.timer-support";

struct PluginTimerSupport {
    void(CLAP_CALL* on_timer)(const Plugin* plugin, Id timer_id);
};

struct HostTimerSupport {
    bool(CLAP_CALL* register_timer)(const Host* host, std::uint32_t period_ms, Id* timer_id);
    bool(CLAP_CALL* unregister_timer)(const Host* host, Id timer_id);
};

inline constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";

// Level-triggered: on_fd comes for as long as the condition holds.
enum PosixFdFlags : std::uint32_t {
    kPosixFdRead = 1u << 0,
    kPosixFdWrite = 1u << 1,
    kPosixFdError = 1u << 2,
};

struct PluginPosixFdSupport {
    void(CLAP_CALL* on_fd)(const Plugin* plugin, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport {
    bool(CLAP_CALL* register_fd)(const Host* host, int fd, std::uint32_t flags);
    bool(CLAP_CALL* modify_fd)(const Host* host, int fd, std::uint32_t flags);
    bool(CLAP_CALL* unregister_fd)(const Host* host, int fd);
};

// ---- the host's side of the parameters ---------------------------------------------

// Asked for with kExtParams, like the plug-in's table.
struct HostParams {
    void(CLAP_CALL* rescan)(const Host* host, std::uint32_t flags);
    void(CLAP_CALL* clear)(const Host* host, Id param_id, std::uint32_t flags);
    // A flush (or a process call) soon, for events the plug-in has to send.
    void(CLAP_CALL* request_flush)(const Host* host);
};

// ---- gestures ---------------------------------------------------------------------------

// A user's edit of one parameter starts or ends; the value events between
// them are that one edit.
inline constexpr std::uint16_t kEventParamGestureBegin = 7;
inline constexpr std::uint16_t kEventParamGestureEnd = 8;

struct EventParamGesture {
    EventHeader header;
    Id param_id;
};

static_assert(sizeof(GuiResizeHints) == 12);
static_assert(offsetof(GuiResizeHints, aspect_ratio_width) == 4);
static_assert(sizeof(EventParamGesture) == 20);
#if CLAP_LAYOUT_64
static_assert(sizeof(Window) == 16);
static_assert(sizeof(PluginGui) == 120);
static_assert(sizeof(HostGui) == 40);
static_assert(sizeof(HostTimerSupport) == 16);
static_assert(sizeof(HostPosixFdSupport) == 24);
static_assert(sizeof(HostParams) == 24);
#else
static_assert(sizeof(Window) == 8);
static_assert(sizeof(PluginGui) == 60);
static_assert(sizeof(HostGui) == 20);
static_assert(sizeof(HostTimerSupport) == 8);
static_assert(sizeof(HostPosixFdSupport) == 12);
static_assert(sizeof(HostParams) == 12);
#endif

} // namespace clap

// An LV2 bundle opened by path and its plug-ins run, as an LV2 host does it,
// through lilv: only the given bundle and the installed LV2 specifications are
// read, so a test meets exactly the bundle the build made. Nothing here
// knows what the plug-in does.
#pragma once

#include <cstdint>
#include <string>

typedef struct LilvWorldImpl LilvWorld;
typedef struct LilvPluginImpl LilvPlugin;
typedef struct LilvInstanceImpl LilvInstance;

namespace ostrelline::loader {

inline constexpr std::uint32_t kNoLv2Port = UINT32_MAX;

// One plug-in of a bundle, by URI, with its description.
class Lv2Plugin {
public:
    // loaded() says whether the bundle holds the plug-in; error() then says why not.
    Lv2Plugin(const std::string& bundlePath, const std::string& uri);
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    bool loaded() const { return plugin_ != nullptr; }
    const std::string& error() const { return error_; }
    const LilvPlugin* plugin() const { return plugin_; }

    std::uint32_t portCount() const;
    // kNoLv2Port when there is no port of that symbol.
    std::uint32_t portIndex(const std::string& symbol) const;

private:
    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    std::string error_;
};

// One instance of it, with no host features offered; deactivated, if it was
// active, and freed when it goes.
class Lv2Instance {
public:
    Lv2Instance(const Lv2Plugin& plugin, double sampleRate);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    explicit operator bool() const { return instance_ != nullptr; }

    void connect(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t frames);
    void deactivate();

private:
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
};

} // namespace ostrelline::loader

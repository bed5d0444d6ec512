#include "lv2.h"

#include <lilv/lilv.h>

namespace ostrelline::loader {

Lv2Plugin::Lv2Plugin(const std::string& bundlePath, const std::string& uri) : world_(lilv_world_new())
{
    if (world_ == nullptr) {
        error_ = "lilv cannot make a world";
        return;
    }
    // lilv wants a bundle's URI to end with a slash.
    const std::string folder = bundlePath.empty() || bundlePath.back() == '/' ? bundlePath : bundlePath + "/";
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, folder.c_str());
    LilvNode* wanted = lilv_new_uri(world_, uri.c_str());
    if (bundle != nullptr && wanted != nullptr) {
        lilv_world_load_specifications(world_);
        lilv_world_load_bundle(world_, bundle);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), wanted);
    }
    if (plugin_ == nullptr)
        error_ = bundlePath + " has no plug-in " + uri;
    lilv_node_free(wanted);
    lilv_node_free(bundle);
}

Lv2Plugin::~Lv2Plugin()
{
    if (world_ != nullptr)
        lilv_world_free(world_);
}

std::uint32_t Lv2Plugin::portCount() const
{
    return plugin_ != nullptr ? lilv_plugin_get_num_ports(plugin_) : 0;
}

std::uint32_t Lv2Plugin::portIndex(const std::string& symbol) const
{
    if (plugin_ == nullptr)
        return kNoLv2Port;
    LilvNode* name = lilv_new_string(world_, symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, name);
    lilv_node_free(name);
    return port != nullptr ? lilv_port_get_index(plugin_, port) : kNoLv2Port;
}

Lv2Instance::Lv2Instance(const Lv2Plugin& plugin, double sampleRate)
{
    if (plugin.loaded())
        instance_ = lilv_plugin_instantiate(plugin.plugin(), sampleRate, nullptr);
}

Lv2Instance::~Lv2Instance()
{
    if (instance_ == nullptr)
        return;
    deactivate();
    lilv_instance_free(instance_);
}

void Lv2Instance::connect(std::uint32_t port, void* data)
{
    lilv_instance_connect_port(instance_, port, data);
}

void Lv2Instance::activate()
{
    lilv_instance_activate(instance_);
    active_ = true;
}

void Lv2Instance::run(std::uint32_t frames)
{
    lilv_instance_run(instance_, frames);
}

void Lv2Instance::deactivate()
{
    if (active_)
        lilv_instance_deactivate(instance_);
    active_ = false;
}

} // namespace ostrelline::loader

#include "lv2_ui.h"

#include <lilv/lilv.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace ostrelline::loader {

namespace {

std::string filePath(const LilvNode* uri)
{
    char* path = uri != nullptr ? lilv_file_uri_parse(lilv_node_as_uri(uri), nullptr) : nullptr;
    std::string text = path != nullptr ? path : "";
    lilv_free(path);
    return text;
}

} // namespace

Lv2Ui::Lv2Ui(const Lv2Plugin& plugin, const std::string& uiUri, const std::string& classUri)
{
    if (!plugin.loaded()) {
        error_ = plugin.error();
        return;
    }
    LilvUIs* uis = lilv_plugin_get_uis(plugin.plugin());
    const LilvUI* found = nullptr;
    LILV_FOREACH(uis, i, uis)
    {
        const LilvUI* ui = lilv_uis_get(uis, i);
        if (uiUri == lilv_node_as_uri(lilv_ui_get_uri(ui)))
            found = ui;
    }
    if (found == nullptr)
        error_ = "the plug-in names no UI " + uiUri;
    else {
        bool ofClass = false;
        const LilvNodes* classes = lilv_ui_get_classes(found);
        LILV_FOREACH(nodes, i, classes)
        ofClass = ofClass || classUri == lilv_node_as_uri(lilv_nodes_get(classes, i));
        bundlePath_ = filePath(lilv_ui_get_bundle_uri(found));
        binaryPath_ = filePath(lilv_ui_get_binary_uri(found));
        if (!ofClass)
            error_ = uiUri + " is not a " + classUri;
        else if (binaryPath_.empty())
            error_ = uiUri + " has no binary";
    }
    lilv_uis_free(uis);
    if (!error_.empty())
        return;
    if (bundlePath_.empty() || bundlePath_.back() != '/')
        bundlePath_ += '/';
    library_ = std::make_unique<Library>(binaryPath_);
    if (!library_->loaded()) {
        error_ = library_->error();
        return;
    }
    using Entry = const LV2UI_Descriptor* (*)(std::uint32_t);
    const Entry entry = library_->function<Entry>("lv2ui_descriptor");
    if (entry == nullptr) {
        error_ = binaryPath_ + " exports no lv2ui_descriptor";
        return;
    }
    for (std::uint32_t index = 0;; ++index) {
        const LV2UI_Descriptor* d = entry(index);
        if (d == nullptr)
            break;
        if (d->URI != nullptr && uiUri == d->URI) {
            descriptor_ = d;
            return;
        }
    }
    error_ = binaryPath_ + " has no descriptor for " + uiUri;
}

} // namespace ostrelline::loader

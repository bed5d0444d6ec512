// A plug-in's LV2 UI found as a host finds it, from the plug-in's description
// (its ui:ui, the UI's class and ui:binary), its binary opened by path and its
// descriptor looked up by the UI's URI. Nothing here knows what the UI shows.
#pragma once

#include "loader/library.h"
#include "loader/lv2.h"

#include <memory>
#include <string>

struct LV2UI_Descriptor;

namespace ostrelline::loader {

class Lv2Ui {
public:
    // loaded() says whether the plug-in has the UI, of the class, with a
    // binary that exports it; error() then says why not.
    Lv2Ui(const Lv2Plugin& plugin, const std::string& uiUri, const std::string& classUri);

    bool loaded() const { return descriptor_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& bundlePath() const { return bundlePath_; } // with its trailing slash
    const std::string& binaryPath() const { return binaryPath_; }
    const LV2UI_Descriptor* descriptor() const { return descriptor_; }

private:
    std::string error_, bundlePath_, binaryPath_;
    std::unique_ptr<Library> library_;
    const LV2UI_Descriptor* descriptor_ = nullptr;
};

} // namespace ostrelline::loader

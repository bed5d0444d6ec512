// A VST 2 plug-in loaded by path, as a host loads it: the binary opened, its
// entry looked up under the names hosts look for, and the entry called with
// the host's callback to make an effect record. What a host then does with
// the record is the host's own business; nothing here knows what the plug-in
// does.
#pragma once

#include "loader/library.h"
#include "vst/interface/aeffect.h"

#include <string>

namespace ostrelline::loader {

class Vst2Library {
public:
    explicit Vst2Library(const std::string& path);

    // The binary opened and has an entry; error() says why not.
    bool loaded() const { return entry() != nullptr; }
    // The binary opened, whether or not it has an entry.
    bool opened() const { return library_.loaded(); }
    const std::string& path() const { return library_.path(); }
    const std::string& error() const { return error_; }

    // The entry under the name of the 2.4 interface, and under the name
    // older hosts look for; entry() is the one a host calls.
    vst::PluginEntryProc vstPluginMain() const { return vstPluginMain_; }
    vst::PluginEntryProc legacyMain() const { return legacyMain_; }
    vst::PluginEntryProc entry() const { return vstPluginMain_ != nullptr ? vstPluginMain_ : legacyMain_; }

    // The entry's answer: an effect record, or null (also when there is no
    // entry).
    vst::AEffect* instantiate(vst::AudioMasterCallback host) const;

private:
    Library library_;
    vst::PluginEntryProc vstPluginMain_ = nullptr;
    vst::PluginEntryProc legacyMain_ = nullptr;
    std::string error_;
};

} // namespace ostrelline::loader

#include "loader/vst2.h"

namespace ostrelline::loader {

Vst2Library::Vst2Library(const std::string& path) : library_(path)
{
    if (!library_.loaded()) {
        error_ = library_.error();
        return;
    }
    vstPluginMain_ = library_.function<vst::PluginEntryProc>("VSTPluginMain");
    legacyMain_ = library_.function<vst::PluginEntryProc>("main");
    if (entry() == nullptr)
        error_ = path + ": exports neither VSTPluginMain nor main";
}

vst::AEffect* Vst2Library::instantiate(vst::AudioMasterCallback host) const
{
    return entry() != nullptr ? entry()(host) : nullptr;
}

} // namespace ostrelline::loader

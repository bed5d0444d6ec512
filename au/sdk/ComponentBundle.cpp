#include "ComponentBundle.h"

#include <plist/plist.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};

bool StringItem(plist_t dictionary, const char* key, std::string& out)
{
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING)
        return false;
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::unique_ptr<char, decltype(&std::free)> owner(text, &std::free);
    out = text != nullptr ? text : "";
    return true;
}

bool CodeItem(plist_t dictionary, const char* key, OSType& out)
{
    std::string text;
    if (!StringItem(dictionary, key, text) || text.size() != 4)
        return false;
    out = 0;
    for (char c : text)
        out = (out << 8) | static_cast<unsigned char>(c);
    return true;
}

} // namespace

bool ReadComponentRegistration(const std::string& bundlePath, ComponentBundle& out, std::string& error)
{
    const std::string infoPath = bundlePath + "/Contents/Info.plist";
    std::ifstream file(infoPath, std::ios::binary);
    if (!file) {
        error = "cannot read " + infoPath;
        return false;
    }
    const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    std::unique_ptr<void, PlistFree> owner(root);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) {
        error = infoPath + " is not a property-list dictionary";
        return false;
    }
    std::string executable;
    if (!StringItem(root, "CFBundleExecutable", executable)) {
        error = "no CFBundleExecutable in " + infoPath;
        return false;
    }
    plist_t components = plist_dict_get_item(root, "AudioComponents");
    plist_t component = components != nullptr && plist_get_node_type(components) == PLIST_ARRAY
                            ? plist_array_get_item(components, 0)
                            : nullptr;
    if (component == nullptr || plist_get_node_type(component) != PLIST_DICT) {
        error = "no AudioComponents entry in " + infoPath;
        return false;
    }
    plist_t version = plist_dict_get_item(component, "version");
    if (!CodeItem(component, "type", out.description.componentType)
        || !CodeItem(component, "subtype", out.description.componentSubType)
        || !CodeItem(component, "manufacturer", out.description.componentManufacturer)
        || !StringItem(component, "name", out.name) || !StringItem(component, "entryPoint", out.entryName)
        || version == nullptr || plist_get_node_type(version) != PLIST_UINT) {
        error = "incomplete AudioComponents entry in " + infoPath;
        return false;
    }
    uint64_t number = 0;
    plist_get_uint_val(version, &number);
    out.version = static_cast<UInt32>(number);
    out.executablePath = bundlePath + "/Contents/MacOS/" + executable;
    return true;
}

bool LoadComponentBundle(const std::string& bundlePath, ComponentBundle& out, std::string& error)
{
    if (!ReadComponentRegistration(bundlePath, out, error))
        return false;
    void* library = dlopen(out.executablePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + out.executablePath;
        return false;
    }
    void* entry = dlsym(library, out.entryName.c_str());
    if (entry == nullptr) {
        error = "no " + out.entryName + " in " + out.executablePath;
        dlclose(library);
        return false;
    }
    out.entry = reinterpret_cast<ComponentRoutineProcPtr>(entry);
    return true;
}

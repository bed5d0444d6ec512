#include "library.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ostrelline::loader {

Library::Library(const std::string& path) : path_(path)
{
#if defined(_WIN32)
    std::string native = path;
    if (!native.empty() && native[0] == '/') {
        std::replace(native.begin(), native.end(), '/', '\\');
        native = "Z:" + native;
    }
    HMODULE module = LoadLibraryA(native.c_str());
    if (module == nullptr)
        error_ = native + ": LoadLibrary error " + std::to_string(GetLastError());
    handle_ = reinterpret_cast<void*>(module);
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : path + ": cannot be loaded";
    }
#endif
}

Library::~Library()
{
    if (handle_ == nullptr)
        return;
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* Library::symbol(const char* name) const
{
    if (handle_ == nullptr || name == nullptr)
        return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

} // namespace ostrelline::loader

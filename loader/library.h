// A plug-in binary opened by path, as a host opens it: dlopen on Linux,
// LoadLibrary on Windows (a Unix path is given in Wine's Z: form there, so a
// test under Wine can name the file the build made). Every format's loader
// is built on this; none of them knows what the plug-in does.
#pragma once

#include <string>

namespace ostrelline::loader {

class Library {
public:
    // loaded() says whether it worked; error() then says why not.
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    // The platform's handle (dlopen's, or the HMODULE), for entry points
    // that want to be told which module they are.
    void* handle() const { return handle_; }

    // Null when the library has no such export (or is not loaded).
    void* symbol(const char* name) const;

    // The export as a function pointer of the caller's type.
    template <class Function>
    Function function(const char* name) const
    {
        static_assert(sizeof(Function) == sizeof(void*));
        void* address = symbol(name);
        Function f;
        __builtin_memcpy(&f, &address, sizeof f);
        return f;
    }

private:
    std::string path_;
    std::string error_;
    void* handle_ = nullptr;
};

} // namespace ostrelline::loader

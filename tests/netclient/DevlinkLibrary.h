#pragma once

#include <dlfcn.h>

// libdevlink.so as a caller sees it: loaded by name, functions by symbol.
// It stays loaded: its closed objects live on in its free-object list.
class DevlinkLibrary {
public:
    DevlinkLibrary() : handle_(dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
    template <typename Fn>
    Fn Get(const char* name)
    {
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }
    bool Loaded() const { return handle_ != nullptr; }

private:
    void* handle_;
};

// The export of the header's declaration, looked up by its C name.
#define DEVLINK_FN(library, name) (library).Get<decltype(&name)>(#name)

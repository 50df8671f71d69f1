/*
 * Opens the library with its symbols resolved at once; on failure it keeps the loader's message,
 * and lookups give null.
 */
#include "tests/support/PluginLibrary.h"

#include <dlfcn.h>

PluginLibrary::PluginLibrary(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) message = dlerror();
}

PluginLibrary::~PluginLibrary() {
    if (handle != nullptr) dlclose(handle);
}

void* PluginLibrary::symbol(const char* name) const { return handle == nullptr ? nullptr : dlsym(handle, name); }

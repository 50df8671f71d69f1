// Loads the built plug-in library the way a host does and finds its entry.
#pragma once

#include <string>

#include "host/AEffect.h"

using PluginMain = AEffect* (*)(HostCallback);

class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path = PULSETRAIL_PLUGIN_PATH);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return handle != nullptr; }
    const std::string& error() const { return message; }
    // Null when the library has no such export.
    void* symbol(const char* name) const;
    PluginMain entry() const { return reinterpret_cast<PluginMain>(symbol("main")); }

private:
    void* handle = nullptr;
    std::string message;
};

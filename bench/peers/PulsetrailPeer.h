// Pulsetrail hosted the way a VST 1.0 host does it: the library is loaded with
// dlopen, `main` builds each instance, and the instance is driven through its
// record only (dispatcher, setParameter, process).
#pragma once

#include <string>

#include "bench/peers/PluginInstance.h"

class PulsetrailLibrary {
public:
    explicit PulsetrailLibrary(const std::string& path);
    ~PulsetrailLibrary();
    PulsetrailLibrary(const PulsetrailLibrary&) = delete;
    PulsetrailLibrary& operator=(const PulsetrailLibrary&) = delete;

    bool loaded() const { return entry != nullptr; }
    const std::string& error() const { return message; }
    // All 16 steps on at the centre (the programs' pan), the reference the
    // peers are compared with; or, `panned`, the same steps spread from left
    // to right (step j at pan j / 15), so that every tap is scaled on one side.
    Candidate candidate(bool panned = false) const;

private:
    void* handle = nullptr;
    void* entry = nullptr;
    std::string message;
};

// A LADSPA plug-in from a Debian package, found by its library and label and
// set up by the names of its control ports.
#pragma once

#include <map>
#include <string>

#include "bench/peers/PluginInstance.h"

struct _LADSPA_Descriptor;

class LadspaLibrary {
public:
    // Looks for `file` in LADSPA_PATH, or in Debian's LADSPA folders when that is unset.
    explicit LadspaLibrary(const std::string& file);
    ~LadspaLibrary();
    LadspaLibrary(const LadspaLibrary&) = delete;
    LadspaLibrary& operator=(const LadspaLibrary&) = delete;

    bool loaded() const { return handle != nullptr; }
    const std::string& error() const { return message; }
    // Null when the library has no plug-in with that label.
    const _LADSPA_Descriptor* find(const std::string& label) const;

private:
    void* handle = nullptr;
    const _LADSPA_Descriptor* (*descriptorAt)(unsigned long) = nullptr;
    std::string message;
};

// Every control input must be named in `controls`, so that no setting is left to
// chance. A stereo plug-in takes both host channels; with `dualMono` a mono
// plug-in runs as two instances, one per channel.
Candidate ladspaCandidate(std::string name, std::string origin, const _LADSPA_Descriptor* descriptor,
                          std::map<std::string, float> controls, bool dualMono);

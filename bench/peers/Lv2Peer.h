// An LV2 plug-in from a Debian package, run through lilv. Every port is
// connected: audio to the host channels, control inputs to their defaults or
// the named settings, control outputs to scratch, atom ports to empty
// sequences, CV ports to silent buffers.
#pragma once

#include <map>
#include <string>

#include "bench/peers/Lv2Host.h"
#include "bench/peers/PluginInstance.h"

// `controls` maps port symbols to values; a symbol the plug-in lacks is an error.
Candidate lv2Candidate(std::string name, std::string origin, Lv2Host& host, const LilvPlugin* plugin,
                       std::map<std::string, float> controls);

// Loading the plug-in and bringing it to the program and settings asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/CommandLine.h"
#include "tools/ParameterTable.h"
#include "tools/PluginHost.h"
#include "effect/PresetFile.h"

struct PluginSetup {
    std::string path;                        // empty: PluginHost::defaultPath()
    std::int32_t program = -1;               // -1: the plug-in's own starting program
    std::string programName;                 // --program NAME: resolved when loading
    std::string presetPath;                  // empty: no preset file
    std::optional<preset::Contents> preset;  // read by parseSettings
    std::vector<std::string> settings;       // NAME=VALUE, in order
    std::vector<parameters::Write> writes;

    // Takes --plugin PATH, --program N|NAME, --preset FILE|factory or --set
    // NAME=VALUE from the command line if one comes next; answers whether it did.
    bool takeOption(CommandLine& line);
    // Parses the settings and reads the preset file; a usage failure names the
    // bad setting, an input failure the preset file.
    void parseSettings();
    // Loads the plug-in, opens it at `sampleRate`, selects the program (a
    // name: the program of that name, or the one it begins, in any case; in
    // the bank given with --preset if there is one), restores the preset file
    // and applies the settings in order.
    std::unique_ptr<PluginHost> load(float sampleRate) const;
    // "--program 0 --set tempo=120 ..." as given.
    std::string describe() const;

private:
    std::int32_t programNamed(PluginHost& plugin) const;
};

/*
 * Gathers the plug-in options from the command line and turns them into a loaded plug-in in the
 * requested state. The calls have an order: takeOption for each argument, then parseSettings, then
 * load. load works from the parsed writes and preset contents, not from the option texts, so
 * without parseSettings the settings and the preset would have no effect.
 */
#include "tools/PluginSetup.h"

#include <algorithm>
#include <cctype>

#include "tools/InstallLayout.h"
#include "tools/PresetTransfer.h"
#include "tools/ToolFailure.h"

// Repeated --set options add up, while a repeated --plugin, --program or --preset replaces the
// earlier one.
bool PluginSetup::takeOption(CommandLine& line) {
    std::string value;
    if (line.option("--plugin", value)) {
        path = value;
    } else if (line.option("--program", value)) {
        // Digits alone make a number, so "12" is held to the range 0..7 and not looked up as a
        // name, while "3a" is a name. Both fields are written each time, so a later number clears
        // an earlier name and the reverse.
        bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        programName = number ? "" : value;
        program = number ? static_cast<std::int32_t>(CommandLine::wholeNumber("--program", value, 0, 7)) : -1;
        // An empty name would look the same as no --program at all, so it is refused.
        if (!number && value.empty()) throw ToolFailure(exitcode::kUsage, "--program needs a number 0..7 or a name");
    } else if (line.option("--preset", value)) {
        presetPath = value;  // "factory": the factory bank, found when the settings are parsed
    } else if (line.option("--set", value)) {
        settings.push_back(value);
    } else {
        return false;
    }
    return true;
}

void PluginSetup::parseSettings() {
    // Cleared so that parsing again does not double the writes. One setting may give several, and
    // their order is kept because a later write to the same parameter wins.
    writes.clear();
    for (const std::string& setting : settings)
        for (const parameters::Write& write : parameters::parseSetting(setting)) writes.push_back(write);
    // Read after the settings, so a bad setting is reported before the preset file is opened.
    if (!presetPath.empty()) preset = preset::readFile(presetPathFor(presetPath));
}

// The order matters: the program is selected first, the preset is restored over it, and the
// settings come last so that they override both. If a step throws, the unique_ptr closes and
// unloads the plug-in.
std::unique_ptr<PluginHost> PluginSetup::load(float sampleRate) const {
    auto plugin = std::make_unique<PluginHost>(path.empty() ? PluginHost::defaultPath() : path);
    plugin->open(sampleRate);
    // Stays -1 when neither number nor name was given, and then no program is selected here.
    const std::int32_t selected = programName.empty() ? program : programNamed(*plugin);
    if (selected >= 0) {
        if (selected >= plugin->programCount())
            throw ToolFailure(exitcode::kUsage, "--program " + std::to_string(selected) + ": the plug-in has " +
                                                    std::to_string(plugin->programCount()) + " programs (0.." +
                                                    std::to_string(plugin->programCount() - 1) + ")");
        plugin->selectProgram(selected);
    }
    if (preset) preset::restore(*plugin, *preset, selected);
    for (const parameters::Write& write : writes) {
        if (write.index >= plugin->parameterCount())
            throw ToolFailure(exitcode::kUsage, "--set: the plug-in has no parameter " + std::to_string(write.index) +
                                                    " (it has " + std::to_string(plugin->parameterCount()) + ")");
        plugin->setParameter(write.index, write.value);
    }
    return plugin;
}

// An exact match wins at once, even after a longer name that begins the same; otherwise the
// beginning must fit one program only. With "Bass" and "Bad", "bas" finds the first, and "ba" is
// refused.
std::int32_t PluginSetup::programNamed(PluginHost& plugin) const {
    std::vector<std::string> names;
    if (preset && preset->bank) {
        for (const preset::Program& stored : preset->programs) names.push_back(stored.name);
    } else {
        for (std::int32_t i = 0; i < plugin.programCount(); ++i) {
            // Names are read by selecting each program in turn, which leaves the last one
            // selected; load selects the result afterwards.
            plugin.selectProgram(i);
            names.push_back(plugin.programName());
        }
    }
    auto folded = [](std::string text) {
        // The cast matters because tolower is undefined for negative values, which bytes of
        // accented letters can be where char is signed.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string wanted = folded(programName);
    std::vector<std::int32_t> begun;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (folded(names[i]) == wanted) return static_cast<std::int32_t>(i);
        if (folded(names[i]).rfind(wanted, 0) == 0) begun.push_back(static_cast<std::int32_t>(i));
    }
    if (begun.size() == 1) return begun[0];
    // A single candidate has already returned, so fewer than two means none: then all programs are
    // listed, otherwise just the candidates.
    std::string listed;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (begun.size() < 2 || std::find(begun.begin(), begun.end(), static_cast<std::int32_t>(i)) != begun.end())
            listed += (listed.empty() ? "" : ", ") + std::to_string(i) + " \"" + names[i] + "\"";
    throw ToolFailure(exitcode::kUsage, "--program " + programName +
                                            (begun.empty() ? ": no program of that name; the programs are "
                                                           : ": more than one program begins so: ") +
                                            listed);
}

// A name is shown as typed, not as the index it led to, and an unset program reads as 0. Program 3
// with one setting gives "program 3 --set tempo=120".
std::string PluginSetup::describe() const {
    std::string text = programName.empty() ? "program " + std::to_string(program < 0 ? 0 : program)
                                           : "program \"" + programName + "\"";
    if (!presetPath.empty()) text += " --preset " + presetPath;
    for (const std::string& setting : settings) text += " --set " + setting;
    return text;
}

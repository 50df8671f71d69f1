/*
 * Prints what a plug-in says of itself: its record, its program names and its parameters. The
 * options are gathered into a PluginSetup, from which two instances are loaded one after the
 * other. The first is used up by stepping through the programs for their names; the second stays
 * as the options left it and supplies everything else printed. No audio is processed.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/CommandLine.h"
#include "tools/Commands.h"
#include "tools/ParameterTable.h"
#include "tools/PluginSetup.h"
#include "tools/ReadableSettings.h"
#include "tools/ToolFailure.h"

namespace {

// Reads the code from its top byte down, so 0x56737450 gives "VstP". The unsigned cast keeps a
// negative code from shifting in sign bits, and a byte outside printable ASCII shows as '?'.
std::string fourCharacters(std::int32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((static_cast<std::uint32_t>(code) >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// Bits outside the table get no name, so "none" can stand beside a hex value that is not zero.
std::string flagNames(std::int32_t flags) {
    static const struct {
        std::int32_t bit;
        const char* name;
    } names[] = {{effFlagsHasEditor, "editor"},
                 {effFlagsHasClip, "clip"},
                 {effFlagsHasVu, "vu"},
                 {effFlagsCanMono, "mono"},
                 {effFlagsCanReplacing, "replacing"}};
    std::string text;
    for (const auto& entry : names) {
        if ((flags & entry.bit) == 0) continue;
        if (!text.empty()) text += ", ";
        text += entry.name;
    }
    return text.empty() ? "none" : text;
}

void printInfoHelp() {
    std::printf(
        "usage: pulsetrail info [--plugin PATH] [--program N] [--preset FILE]\n"
        "                       [--set NAME=VALUE ...]\n"
        "\n"
        "Prints the plug-in's record, its program names, and every parameter with its\n"
        "index, name, value, a --set argument that gives that value exactly (in percent\n"
        "where the editor shows a percentage or a 0..99 number) and the value as the\n"
        "editor shows it, after selecting program N (default: the plug-in's starting\n"
        "program), restoring the preset file and applying the settings, which take the\n"
        "same forms as in pulsetrail render --help.\n\n%s",
        kExitCodeHelp);
}

// The program names, from an instance of their own: reading one means
// selecting it, which replays it.
std::vector<std::string> programNamesOf(const PluginSetup& setup) {
    // Everything but the --set settings is copied: they change parameter values, which this
    // instance is not asked for.
    PluginSetup namesOnly;
    namesOnly.path = setup.path;
    namesOnly.program = setup.program;
    namesOnly.programName = setup.programName;
    namesOnly.preset = setup.preset;
    std::vector<std::string> names;
    std::unique_ptr<PluginHost> plugin = namesOnly.load(44100.0f);
    for (std::int32_t i = 0; i < plugin->programCount(); ++i) {
        plugin->selectProgram(i);
        names.push_back(plugin->programName());
    }
    return names;
}

// Most lines come straight from the AEffect fields; the last asks the plug-in itself through its
// dispatcher, so the plug-in has to be loaded and live.
void printRecord(PluginHost& plugin) {
    AEffect& record = plugin.record();
    std::printf("plug-in     %s\n", plugin.path().c_str());
    std::printf("magic       0x%08X '%s'\n", static_cast<unsigned>(record.magic), fourCharacters(record.magic).c_str());
    std::printf("unique id   0x%08X '%s'\n", static_cast<unsigned>(record.uniqueID),
                fourCharacters(record.uniqueID).c_str());
    std::printf("version     %d\n", record.version);
    std::printf("programs    %d\nparameters  %d\ninputs      %d\noutputs     %d\n", record.numPrograms,
                record.numParams, record.numInputs, record.numOutputs);
    std::printf("flags       0x%X (%s)\n", static_cast<unsigned>(record.flags), flagNames(record.flags).c_str());
    std::printf("delay       %d samples\n", record.initialDelay);
    std::printf("identifies  0x%08lX\n", static_cast<unsigned long>(plugin.dispatch(effIdentify)));
}

void printPrograms(const std::vector<std::string>& names, std::int32_t current) {
    std::printf("\nprograms\n");
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("  %zu  %s%s\n", i, names[i].c_str(),
                    static_cast<std::int32_t>(i) == current ? "  (selected)" : "");
}

// Each parameter's index, name, value, its --set form and its text.
void printParameters(PluginHost& plugin, std::int32_t current, bool afterSettings) {
    // Sized to the larger of the two counts, so shownAs gets a full list even from a plug-in with
    // fewer parameters than the table; the entries it lacks stay 0.
    std::vector<float> values(static_cast<std::size_t>(std::max(plugin.parameterCount(), kParameterCount)), 0.0f);
    // The values are all read before the first row is printed, since shownAs is given the whole
    // list and not just its own value.
    for (std::int32_t i = 0; i < plugin.parameterCount(); ++i)
        values[static_cast<std::size_t>(i)] = plugin.parameter(i);
    std::printf("\nparameters of program %d%s\n", current, afterSettings ? ", after the settings" : "");
    std::printf("  %5s  %-20s %12s  %-20s %s\n", "index", "name", "value", "set as", "shown as");
    for (std::int32_t i = 0; i < plugin.parameterCount(); ++i) {
        // An index beyond the table has no known display form, so its last column is "-".
        bool known = i < kParameterCount;
        float value = values[static_cast<std::size_t>(i)];
        std::printf("  %5d  %-20s %12.6f  %-20s %s\n", i, parameters::name(i).c_str(), value,
                    parameters::readableSetting(i, value).c_str(),
                    known ? parameters::shownAs(i, values).c_str() : "-");
    }
    // The note on steps describes this plug-in's own layout, so it is left out when the parameter
    // count differs.
    if (plugin.parameterCount() == kParameterCount)
        std::printf(
            "\nSteps 2..16 sound 1..15 sixteenths after an onset at their volume; step 1, the\n"
            "leftmost, sounds a bar after it at feedback x its volume: silent at feedback 0.\n");
}

}  // namespace

// Help is answered before any plug-in is loaded. The settings are parsed only after the last
// option has been taken, and both loads come before the first line is printed, so a load that
// throws leaves no half-printed report.
int runInfo(const std::vector<std::string>& arguments) {
    CommandLine line("info", arguments);
    if (line.helpWanted()) {
        printInfoHelp();
        return exitcode::kSuccess;
    }
    PluginSetup setup;
    while (!line.done()) {
        // What the setup does not recognise is refused, as this command has no options or file
        // names of its own.
        if (!setup.takeOption(line))
            line.fail("unexpected argument " + line.positional() + " (see pulsetrail info --help)");
    }
    setup.parseSettings();

    // Program names first, each read by selecting it.
    const std::vector<std::string> names = programNamesOf(setup);
    // A fresh instance, because the one that listed the names has had its programs selected in
    // turn and would no longer show the requested state.
    std::unique_ptr<PluginHost> plugin = setup.load(44100.0f);
    printRecord(*plugin);
    const std::int32_t current = plugin->currentProgram();
    printPrograms(names, current);
    // Only --set counts as "after the settings"; a preset or a program choice alone does not add
    // those words.
    printParameters(*plugin, current, !setup.settings.empty());
    return exitcode::kSuccess;
}

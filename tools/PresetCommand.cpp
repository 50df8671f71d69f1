/*
 * Runs the preset command, which saves the plug-in's current program or its whole bank to a file.
 * The arguments, the target's extension and the settings are checked before the plug-in is loaded,
 * so a mistake there costs no load. The plug-in is then set up, optionally renamed, captured into
 * bytes and unloaded, and the file is written last.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "parameters/ProgramNameText.h"
#include "tools/CommandLine.h"
#include "tools/Commands.h"
#include "tools/PluginSetup.h"
#include "tools/PresetTransfer.h"
#include "tools/ToolFailure.h"

namespace {

// The plug-in keeps 23 bytes of a program's name: 23 plain letters, fewer
// where a UTF-8 character takes two bytes or more.
constexpr std::size_t kLongestName = kLongestProgramName;

void printPresetHelp() {
    std::printf(
        "usage: pulsetrail preset save FILE.fxp|FILE.fxb [--program N] [--preset FILE]\n"
        "                              [--set NAME=VALUE ...] [--name TEXT] [--plugin PATH]\n"
        "\n"
        "Saves the plug-in's program as a program file (.fxp), or all eight programs as a\n"
        "bank (.fxb), in the layout hosts save and load. The program is made as for\n"
        "pulsetrail render: program N selected (default 0), the preset file restored,\n"
        "then the settings applied, as in pulsetrail render --help.\n"
        "\n"
        "  --name TEXT          the program's name, up to 23 bytes (an accented letter takes 2)\n"
        "\n"
        "A bank holds the other seven programs as they are in the plug-in, or as the\n"
        "bank given with --preset holds them.\n\n%s",
        kExitCodeHelp);
}

}  // namespace

int runPreset(const std::vector<std::string>& arguments) {
    CommandLine line("preset", arguments);
    if (line.helpWanted()) {
        printPresetHelp();
        return exitcode::kSuccess;
    }
    // Tested before positional takes an argument, so that a missing action gets its own message.
    if (line.done()) line.fail("needs an action: save (see pulsetrail preset --help)");
    std::string action = line.positional();
    if (action != "save") line.fail("unknown action \"" + action + "\"; the action is save");
    PluginSetup setup;
    std::vector<std::string> files;
    std::string name;
    bool named = false;
    std::string value;
    while (!line.done()) {
        // The shared plug-in options are tried first, then --name; whatever remains is taken as a
        // file, and the count is checked after the loop.
        if (setup.takeOption(line)) continue;
        if (line.option("--name", value)) {
            name = value;
            named = true;
        } else {
            files.push_back(line.positional());
        }
    }
    if (files.size() != 1) line.fail("save needs one FILE.fxp or FILE.fxb (see pulsetrail preset --help)");
    const std::string& target = files[0];
    // Throws for an extension other than .fxp or .fxb, so a wrong target name is found this early.
    bool bank = preset::isBankPath(target);
    if (name.size() > kLongestName || name.find('\0') != std::string::npos)
        line.fail("--name \"" + name + "\": at most 23 bytes, this one has " + std::to_string(name.size()) +
                  " (an accented letter takes 2)");
    setup.parseSettings();

    std::unique_ptr<PluginHost> plugin = setup.load(44100.0f);
    // A separate flag, because --name "" asks for an empty name while leaving the option out keeps
    // the present one. This follows load, so the given name replaces one restored from a preset.
    if (named) {
        // copy adds no terminator; the zeroed 32 bytes leave at least nine zeros after the longest
        // name of 23.
        char text[32] = {};
        name.copy(text, kLongestName);
        plugin->dispatch(effSetProgramName, 0, 0, text);
    }
    std::vector<std::uint8_t> bytes;
    std::string what;
    if (bank) {
        // The new name and settings are included, because captureBank takes the selected program
        // as it stands.
        bytes = preset::bankFile(preset::captureBank(*plugin));
        what = "bank of 8 programs";
    } else {
        preset::Program program = preset::capture(*plugin);
        bytes = preset::programFile(program);
        what = "program \"" + program.name + "\"";
    }
    // The bytes and the description are already held here, so the plug-in is closed and unloaded
    // before the target is touched.
    plugin.reset();
    preset::writeFile(target, bytes);
    std::printf("pulsetrail: %s (%s) -> %s\n", what.c_str(), setup.describe().c_str(), target.c_str());
    return exitcode::kSuccess;
}

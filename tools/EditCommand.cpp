// pulsetrail edit: the plug-in's editor in a window of its own on the X11
// display, to set up a sound by ear and eye; on closing, the settings as the
// --set options that `pulsetrail render` takes.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/CommandLine.h"
#include "tools/Commands.h"
#include "tools/EditorWindow.h"
#include "tools/ParameterTable.h"
#include "tools/PluginSetup.h"
#include "tools/ReadableSettings.h"
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace {

// The values of all parameters as the plug-in answers them.
std::vector<float> valuesOf(PluginHost& plugin) {
    std::vector<float> values(static_cast<std::size_t>(kParameterCount), 0.0f);
    for (std::int32_t i = 0; i < kParameterCount && i < plugin.parameterCount(); ++i)
        values[static_cast<std::size_t>(i)] = plugin.parameter(i);
    return values;
}

}  // namespace

std::vector<float> programValuesOf(const PluginSetup& setup, float sampleRate) {
    PluginSetup programOnly = setup;
    programOnly.settings.clear();
    programOnly.writes.clear();
    return valuesOf(*programOnly.load(sampleRate));
}

std::vector<std::string> settingsOf(PluginHost& plugin, const std::vector<float>& program) {
    return parameters::readableChanges(program, valuesOf(plugin));
}

std::string optionsLine(const std::vector<std::string>& settings) {
    std::string options;
    for (const std::string& setting : settings) options += (options.empty() ? "--set " : " --set ") + setting;
    return options;
}

namespace {

// Writes one option per line and commits only once everything, the close included, has succeeded.
// A failure throws before the commit.
void saveOptions(TemporaryOutput& output, const std::vector<std::string>& settings) {
    const std::string& path = output.targetPath();
    std::FILE* file = fdopen(output.takeDescriptor(), "w");
    if (file == nullptr) throw ToolFailure(exitcode::kOutput, "cannot write " + path);
    bool written = true;
    for (const std::string& setting : settings)
        written = std::fprintf(file, "--set %s\n", setting.c_str()) > 0 && written;
    // Buffered text may reach the disk only here, so a full disk can first show up in the result
    // of fclose. It stands first in the condition so that the file is closed even after a failed
    // write.
    written = std::fclose(file) == 0 && written;
    if (!written) throw ToolFailure(exitcode::kOutput, "cannot write " + path);
    output.commit();
}

void printEditHelp() {
    std::printf(
        "usage: pulsetrail edit [--plugin PATH] [--program N] [--set NAME=VALUE ...]\n"
        "                       [--save FILE]\n"
        "\n"
        "Opens the plug-in's editor in a window of its own (the X11 display named by\n"
        "DISPLAY); nothing is processed. When the window is closed (or on Ctrl-C), prints\n"
        "the settings that differ from the program (--program, --preset) as --set\n"
        "options for pulsetrail render, in the units the editor shows (feedback=29%%,\n"
        "sample-time=0.18s, pan5=L60), with the decimals it takes to give each value\n"
        "back exactly. Render with the same --program and --preset.\n"
        "\n"
        "  --program N, --set NAME=VALUE  the settings to start from, as in render\n"
        "  --save FILE          also write the options to FILE, one per line\n\n%s",
        kExitCodeHelp);
}

// The editor in its window until it is closed (or Ctrl-C); answers the
// settings that then differ from `program`.
std::vector<std::string> editInWindow(PluginHost& plugin, const std::vector<float>& program) {
    const EditorSize size = editorSizeOf(plugin);
    // Ctrl-C closes the window from the moment it can be seen: the handlers
    // go in before it is shown.
    CloseOnSignal closeOnSignal;
    std::string reason;
    std::unique_ptr<EditorWindow> window = EditorWindow::open(size, reason);
    if (window == nullptr)
        throw ToolFailure(exitcode::kOutput,
                          reason == "DISPLAY is not set"
                              ? "edit: needs an X11 display, and DISPLAY is not set (pulsetrail screenshot "
                                "saves a picture of the editor without one)"
                              : "edit: " + reason);
    runEditor(plugin, *window, []() { return true; });
    return settingsOf(plugin, program);
}

}  // namespace

int runEdit(const std::vector<std::string>& arguments) {
    CommandLine line("edit", arguments);
    if (line.helpWanted()) {
        printEditHelp();
        return exitcode::kSuccess;
    }
    PluginSetup setup;
    std::string savePath;
    std::string value;
    while (!line.done()) {
        if (setup.takeOption(line)) continue;
        if (line.option("--save", value)) {
            savePath = value;
        } else {
            line.fail("takes no file names (see pulsetrail edit --help)");
        }
    }
    setup.parseSettings();
    // A file that cannot be written is found out before the editing, not after.
    std::unique_ptr<TemporaryOutput> saved;
    if (!savePath.empty()) saved = std::make_unique<TemporaryOutput>(savePath);
    // The program as --program and --preset give it: the settings printed are
    // what the editing (and the --set options) changed of it.
    const std::vector<float> program = programValuesOf(setup, 44100.0f);
    std::unique_ptr<PluginHost> plugin = setup.load(44100.0f);
    const std::vector<std::string> settings = editInWindow(*plugin, program);
    plugin.reset();

    std::printf("%s\n", optionsLine(settings).c_str());
    if (saved != nullptr) saveOptions(*saved, settings);
    return exitcode::kSuccess;
}

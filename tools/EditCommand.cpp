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
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace {

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

}  // namespace

// Every parameter that shapes the sound, in forms `render --set` takes back
// exactly: raw values where the musician's units would round.
std::vector<std::string> settingsOf(PluginHost& plugin) {
    std::vector<std::string> settings;
    std::string steps = "steps=";
    for (std::int32_t step = 0; step < kStepCount; ++step) {
        if (step > 0 && step % 4 == 0) steps += '|';
        steps += plugin.parameter(kParamStepOn + step) >= 0.5f ? 'x' : '.';
    }
    settings.push_back(steps);
    settings.push_back("tempo=" + number(plugin.parameter(kParamTempo)));
    settings.push_back(std::to_string(kParamSampleTime) + "=" + number(plugin.parameter(kParamSampleTime)));
    settings.push_back("feedback=" + number(plugin.parameter(kParamFeedback)));
    settings.push_back("sensitivity=" + number(plugin.parameter(kParamSensitivity)));
    settings.push_back("shuffle=" + number(plugin.parameter(kParamShuffle)));
    settings.push_back("step-length=" + number(plugin.parameter(kParamStepLength)));
    for (std::int32_t step = 0; step < kStepCount; ++step) {
        const std::string n = std::to_string(step + 1);
        settings.push_back("volume" + n + "=" + number(plugin.parameter(kParamStepVolume + 2 * step)));
        settings.push_back("pan" + n + "=" + number(plugin.parameter(kParamStepPan + 2 * step)));
    }
    return settings;
}

std::string optionsLine(const std::vector<std::string>& settings) {
    std::string options;
    for (const std::string& setting : settings) options += (options.empty() ? "--set " : " --set ") + setting;
    return options;
}

namespace {

void saveOptions(TemporaryOutput& output, const std::vector<std::string>& settings) {
    const std::string& path = output.targetPath();
    std::FILE* file = fdopen(output.takeDescriptor(), "w");
    if (file == nullptr) throw ToolFailure(exitcode::kOutput, "cannot write " + path);
    bool written = true;
    for (const std::string& setting : settings)
        written = std::fprintf(file, "--set %s\n", setting.c_str()) > 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written) throw ToolFailure(exitcode::kOutput, "cannot write " + path);
    output.commit();
}

}  // namespace

int runEdit(const std::vector<std::string>& arguments) {
    CommandLine line("edit", arguments);
    if (line.helpWanted()) {
        std::printf(
            "usage: pulsetrail edit [--plugin PATH] [--program N] [--set NAME=VALUE ...]\n"
            "                       [--save FILE]\n"
            "\n"
            "Opens the plug-in's editor in a window of its own (the X11 display named by\n"
            "DISPLAY); nothing is processed. When the window is closed (or on Ctrl-C), prints\n"
            "the settings as --set options for pulsetrail render.\n"
            "\n"
            "  --program N, --set NAME=VALUE  the settings to start from, as in render\n"
            "  --save FILE          also write the options to FILE, one per line\n\n%s",
            kExitCodeHelp);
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
    std::unique_ptr<PluginHost> plugin = setup.load(44100.0f);
    const EditorSize size = editorSizeOf(*plugin);

    std::vector<std::string> settings;
    {
        // Ctrl-C closes the window from the moment it can be seen: the handlers
        // go in before it is shown.
        CloseOnSignal closeOnSignal;
        std::string reason;
        std::unique_ptr<EditorWindow> window = EditorWindow::open(size, reason);
        if (window == nullptr)
            throw ToolFailure(exitcode::kInternal,
                              reason == "DISPLAY is not set"
                                  ? "edit: needs an X11 display, and DISPLAY is not set (pulsetrail screenshot "
                                    "saves a picture of the editor without one)"
                                  : "edit: " + reason);
        runEditor(*plugin, *window, []() { return true; });
        settings = settingsOf(*plugin);
    }
    plugin.reset();

    std::printf("%s\n", optionsLine(settings).c_str());
    if (saved != nullptr) saveOptions(*saved, settings);
    return exitcode::kSuccess;
}

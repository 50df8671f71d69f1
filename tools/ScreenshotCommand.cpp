/*
 * Saves a picture of the plug-in's editor as a PNG. The arguments are first gathered into a setup,
 * the picture options, an optional selection and one output path; only then is the plug-in loaded,
 * painted and released. The selection is resolved to a parameter index and appended to the setup's
 * writes once the settings are parsed, so it travels in the same list as they do. A control name
 * that matches nothing throws before any loading.
 */
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/CommandLine.h"
#include "tools/Commands.h"
#include "tools/EditorPicture.h"
#include "tools/ParameterTable.h"
#include "tools/PluginSetup.h"
#include "tools/ToolFailure.h"

namespace {

// --select takes a parameter index or the name of a control that can be selected.
std::int32_t selectionOf(const std::string& text) {
    // A leading digit settles it: the whole text must then be an index, and the names below are
    // not tried.
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
        return static_cast<std::int32_t>(CommandLine::wholeNumber("--select", text, 0, kParameterCount - 1));
    struct Named {
        const char* name;
        std::int32_t index;
    };
    static const Named named[] = {{"sample-time", kParamSampleTime},  {"feedback", kParamFeedback},
                                  {"sensitivity", kParamSensitivity}, {"tempo", kParamTempo},
                                  {"shuffle", kParamShuffle},         {"step-length", kParamStepLength}};
    for (const Named& entry : named)
        if (text == entry.name) return entry.index;
    for (const char* prefix : {"volume", "pan"}) {
        std::string start = prefix;
        // Only the start is compared, so volume17 is claimed here and held to the range 1..16
        // instead of falling through to the list of valid names.
        if (text.compare(0, start.size(), start) != 0) continue;
        long step = CommandLine::wholeNumber("--select " + start + "N", text.substr(start.size()), 1, 16);
        // Volume and pan alternate, two parameters a step: pan3 gives 2 * (3 - 1) + 1 = 5 past
        // kParamStepVolume, volume3 gives 4.
        return static_cast<std::int32_t>(kParamStepVolume + 2 * (step - 1) + (start == "pan" ? 1 : 0));
    }
    throw ToolFailure(exitcode::kUsage, "screenshot: --select " + text +
                                            ": valid: volume1..volume16, pan1..pan16, tempo, sample-time, "
                                            "feedback, sensitivity, shuffle, step-length, or an index 0.." +
                                            std::to_string(kParameterCount - 1));
}

}  // namespace

int runScreenshot(const std::vector<std::string>& arguments) {
    CommandLine line("screenshot", arguments);
    if (line.helpWanted()) {
        std::printf(
            "usage: pulsetrail screenshot OUTPUT.png [--plugin PATH] [--program N] [--preset FILE]\n"
            "                             [--set NAME=VALUE ...] [--select CONTROL] [--about]\n"
            "\n"
            "Opens the plug-in's editor as a host does (in a window of the window services\n"
            "inside the plug-in; no display needed), paints it and saves it as a PNG.\n"
            "\n"
            "  --program N, --preset FILE, --set NAME=VALUE  as in pulsetrail render --help\n"
            "  --select CONTROL     frame the control the value knob edits: volume1..16,\n"
            "                       pan1..16, tempo, sample-time, feedback, sensitivity,\n"
            "                       shuffle, step-length, or a parameter index\n"
            "  --about              show the about panel (a press on the emblem)\n\n%s",
            kExitCodeHelp);
        return exitcode::kSuccess;
    }
    PluginSetup setup;
    EditorPictureOptions options;
    std::int32_t selection = -1;
    std::vector<std::string> files;
    std::string value;
    while (!line.done()) {
        // The setup sees each argument first; what it leaves is tried as this command's own
        // options, then taken as a file name.
        if (setup.takeOption(line)) continue;
        if (line.option("--select", value)) {
            selection = selectionOf(value);
        } else if (line.flag("--about")) {
            options.about = true;
        } else {
            files.push_back(line.positional());
        }
    }
    if (files.size() != 1) line.fail("needs one OUTPUT.png (see pulsetrail screenshot --help)");
    setup.parseSettings();
    // The selection follows the program and the settings: a program change selects step 1's volume.
    if (selection >= 0) setup.writes.push_back({kParamSelection, static_cast<float>(selection)});

    std::unique_ptr<PluginHost> plugin = setup.load(44100.0f);
    saveEditorPicture(*plugin, files[0], options);
    // The plug-in is destroyed before the success line, which therefore appears only once its
    // teardown has returned.
    plugin.reset();
    std::printf("pulsetrail: editor of %s -> %s\n", setup.describe().c_str(), files[0].c_str());
    return exitcode::kSuccess;
}

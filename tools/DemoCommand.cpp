#include <cstdio>
#include <string>
#include <vector>

#include "tools/CommandLine.h"
#include "tools/Commands.h"
#include "tools/Console.h"
#include "tools/DrumLoop.h"
#include "tools/EditorPicture.h"
#include "tools/PluginSetup.h"
#include "tools/Renderer.h"
#include "tools/SoundFiles.h"
#include "tools/ToolFailure.h"

namespace {

// Chosen to show the effect off on the loop: every kick and snare reaches the
// onset level of 28 + 400 x 0.04 = 44 in its first block of 512 (their block
// sums run from about 46 to 164) while the hats (at most about 20) do not, and
// a capture of 0.15 s ends early enough for the detector to release and re-arm
// before the next hit, even two sixteenths on, so that every kick and snare
// sets off its own run of taps.
const char* const kDemoSettings[] = {
    "tempo=120",    "sensitivity=0.04", "sample-time=0.15", "steps=x..x..x...x..x..",
    "volume4=0.8",  "pan4=L60",         "volume7=0.6",      "pan7=R60",
    "volume11=0.7", "pan11=L30",        "volume14=0.5",     "pan14=R85",
    "volume1=1",    "feedback=35%",     "step-length=3/16", "shuffle=12%",
};

// "out/loop.wav" -> "out/loop.png"
std::string picturePathFor(const std::string& soundPath) {
    std::size_t slash = soundPath.rfind('/');
    std::size_t dot = soundPath.rfind('.');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? soundPath.substr(0, dot) : soundPath) + ".png";
}

}  // namespace

int runDemo(const std::vector<std::string>& arguments) {
    CommandLine line("demo", arguments);
    if (line.helpWanted()) {
        std::printf(
            "usage: pulsetrail demo [OUTPUT] [--plugin PATH]\n"
            "\n"
            "Renders a built-in drum loop (kick, snare and hats at 120 BPM, %d bars, the same\n"
            "every time) through a pattern that shows the effect off, into OUTPUT (default\n"
            "pulsetrail-demo.wav), saves a picture of the editor with those settings beside\n"
            "it (OUTPUT with the extension .png), and prints what it did.\n\n%s",
            DrumLoop::kBars, kExitCodeHelp);
        return exitcode::kSuccess;
    }
    PluginSetup setup;
    setup.program = 0;
    for (const char* setting : kDemoSettings) setup.settings.push_back(setting);
    std::string outputPath = "pulsetrail-demo.wav";
    std::vector<std::string> files;
    std::string value;
    while (!line.done()) {
        if (line.option("--plugin", value))
            setup.path = value;
        else
            files.push_back(line.positional());
    }
    if (files.size() > 1) line.fail("takes at most one OUTPUT (see pulsetrail demo --help)");
    if (!files.empty()) outputPath = files[0];
    setup.parseSettings();
    OutputFormat format = outputFormatFor(outputPath, SampleFormat::kDefault);

    MemorySource loop(DrumLoop::render(), 1, DrumLoop::kSampleRate);
    std::unique_ptr<PluginHost> plugin = setup.load(static_cast<float>(DrumLoop::kSampleRate));
    SoundWriter writer(outputPath, format, DrumLoop::kSampleRate, 2);
    RenderOptions options;
    RenderReport report = render(*plugin, loop, writer, options);
    writer.commit();

    // The picture is a bonus: without an editor or window services the demo
    // still did its work.
    std::string picturePath = picturePathFor(outputPath);
    bool pictured = false;
    try {
        saveEditorPicture(*plugin, picturePath, EditorPictureOptions{});
        pictured = true;
    } catch (const ToolFailure& failure) {
        console::note(std::string("no picture of the editor: ") + failure.what());
    }
    plugin.reset();

    std::printf("pulsetrail: demo: %d bars of synthesised drums (kick, snare, hats) at %.0f BPM\n", DrumLoop::kBars,
                DrumLoop::kTempo);
    std::printf("pulsetrail: demo: through %s\n", setup.describe().c_str());
    std::printf("pulsetrail: demo -> %s: %s\n", outputPath.c_str(), summaryOf(report).c_str());
    if (pictured) std::printf("pulsetrail: demo: the editor with these settings -> %s\n", picturePath.c_str());
    return exitcode::kSuccess;
}

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/BatchRender.h"
#include "tools/CommandLine.h"
#include "tools/Commands.h"
#include "tools/Console.h"
#include "tools/PluginSetup.h"
#include "tools/RenderPlot.h"
#include "tools/TempoDetector.h"
#include "tools/Renderer.h"
#include "tools/SoundFiles.h"
#include "tools/ToolFailure.h"

namespace {

void printRenderHelp() {
    std::printf(
        "usage: pulsetrail render INPUT OUTPUT [options]\n"
        "       pulsetrail render INPUT... --output-dir DIR [--jobs N] [--format EXT] [options]\n"
        "\n"
        "Renders INPUT (any file libsndfile reads: WAV, AIFF, FLAC, Ogg, ...) through the\n"
        "plug-in's one input and writes its two outputs to OUTPUT, whose extension picks\n"
        "the format: .wav .aiff .caf .w64 .flac .ogg.\n"
        "\n"
        "  --plugin PATH        the plug-in library (default: ../pulsetrail.so beside the tool)\n"
        "  --program N          program 0..7, selected before the settings\n"
        "  --preset FILE        a program file (.fxp) restored into that program, or a bank\n"
        "                       (.fxb) restored whole, then program N (default 0) selected\n"
        "  --set NAME=VALUE     a setting, applied in order after the program (repeatable):\n"
        "%s"
        "      tempo=auto           the input's own tempo, found by a beat tracker before\n"
        "                           rendering and folded into 50..250\n"
        "  --block N            samples per processing block, 1..16384 (default 512)\n"
        "  --input-channel N|mix  the input channel the plug-in hears, 1.., or mix: all\n"
        "                       channels averaged (default)\n"
        "  --wet-only           only the echo; by default the dry signal is passed in the\n"
        "                       output buffers and the plug-in adds its echo to it (a stereo\n"
        "                       input keeps its two channels as the dry, others give the\n"
        "                       plug-in's input to both sides)\n"
        "  --tail SECONDS       render this long after the input ends, 0..600 (default:\n"
        "                       until the echo stays below -90 dBFS for a bar, at most 60 s;\n"
        "                       the quiet end is cut off)\n"
        "  --bits 16|24|32f     sample format (default 32f; FLAC 24; Ogg is Vorbis)\n"
        "  --no-resample        feed a file that is not at 44.1 kHz unconverted; the plug-in's\n"
        "                       times are set for 44.1 kHz, so tempo and step lengths will be\n"
        "                       off by the ratio (by default such input is converted to\n"
        "                       44.1 kHz for the plug-in and its echo back to the file's rate)\n"
        "\n"
        "  --plot FILE.png      also draw the render: the input, both outputs, where onsets\n"
        "                       fired and each tap starts (with its step), in seconds and bars\n"
        "  --output-dir DIR     render every INPUT into DIR/<its name>, each as its own\n"
        "                       render with a fresh plug-in; a failing file is reported\n"
        "                       and the others go on (the exit code is the first failure's);\n"
        "                       names that collide are refused before anything is written\n"
        "  --jobs N             files rendered at once with --output-dir (default: the\n"
        "                       number of processors)\n"
        "  --format EXT         the outputs' extension with --output-dir (default: each\n"
        "                       input's own)\n"
        "\n"
        "Prints a one-line summary (one per file and a total with --output-dir); shows a\n"
        "progress bar on a terminal.\n\n%s",
        parameters::settingsHelp().c_str(), kExitCodeHelp);
}

SampleFormat sampleFormatOf(const std::string& text) {
    if (text == "16") return SampleFormat::kPcm16;
    if (text == "24") return SampleFormat::kPcm24;
    if (text == "32f" || text == "32F") return SampleFormat::kFloat32;
    throw ToolFailure(exitcode::kUsage, "render: --bits " + text + ": valid: 16, 24 or 32f");
}

bool endsWithPng(const std::string& path) {
    return path.size() > 4 && (path.compare(path.size() - 4, 4, ".png") == 0 || path.compare(path.size() - 4, 4, ".PNG") == 0);
}

struct BatchOptions {
    std::string folder;  // empty: a single render
    int jobs = processorCount();
    std::string format;
    std::string plot;  // a picture of a single render
};

// `autoTempo`: the position of tempo=auto among the settings, detected from the input.
int renderFile(PluginSetup setup, RenderOptions options, SampleFormat bits, const std::string& inputPath,
               const std::string& outputPath, const std::string& plotPath, std::optional<std::size_t> autoTempo);

}  // namespace

int runRender(const std::vector<std::string>& arguments) {
    CommandLine line("render", arguments);
    if (line.helpWanted()) {
        printRenderHelp();
        return exitcode::kSuccess;
    }
    PluginSetup setup;
    RenderOptions options;
    SampleFormat bits = SampleFormat::kDefault;
    BatchOptions batch;
    std::vector<std::string> files;
    std::string value;
    while (!line.done()) {
        if (setup.takeOption(line)) continue;
        if (line.option("--block", value)) {
            options.blockSize = static_cast<std::int32_t>(CommandLine::wholeNumber("--block", value, 1, 16384));
        } else if (line.option("--input-channel", value)) {
            options.inputChannel =
                value == "mix" ? -1 : static_cast<int>(CommandLine::wholeNumber("--input-channel", value, 1, 1024)) - 1;
        } else if (line.flag("--wet-only")) {
            options.wetOnly = true;
        } else if (line.option("--tail", value)) {
            options.tailSeconds = CommandLine::number("--tail", value, 0.0, 600.0);
        } else if (line.option("--bits", value)) {
            bits = sampleFormatOf(value);
        } else if (line.flag("--no-resample")) {
            options.resample = false;
        } else if (line.option("--plot", value)) {
            batch.plot = value;
        } else if (line.option("--output-dir", value)) {
            batch.folder = value;
        } else if (line.option("--jobs", value)) {
            batch.jobs = static_cast<int>(CommandLine::wholeNumber("--jobs", value, 1, 256));
        } else if (line.option("--format", value)) {
            batch.format = value;
        } else {
            files.push_back(line.positional());
        }
    }
    std::optional<std::size_t> autoTempo = takeAutoTempo(setup.settings);
    setup.parseSettings();
    if (!batch.plot.empty() && !endsWithPng(batch.plot)) line.fail("--plot " + batch.plot + ": the picture is a .png");
    if (!batch.folder.empty()) {
        if (!batch.plot.empty()) line.fail("--plot draws one render; it does not go with --output-dir");
        std::vector<BatchJob> jobs = batchJobs(files, batch.folder, batch.format);
        for (const BatchJob& job : jobs) outputFormatFor(job.output, bits);
        return runBatch(jobs, batch.folder, batch.jobs, [&](const BatchJob& job) {
            return renderFile(setup, options, bits, job.input, job.output, "", autoTempo);
        });
    }
    if (!batch.format.empty()) line.fail("--format goes with --output-dir");
    if (files.size() != 2) line.fail("needs INPUT and OUTPUT (see pulsetrail render --help)");
    return renderFile(setup, options, bits, files[0], files[1], batch.plot, autoTempo);
}

namespace {

int renderFile(PluginSetup setup, RenderOptions options, SampleFormat bits, const std::string& inputPath,
               const std::string& outputPath, const std::string& plotPath, std::optional<std::size_t> autoTempo) {
    OutputFormat format = outputFormatFor(outputPath, bits);
    if (autoTempo) {
        applyDetectedTempo(inputPath, setup.settings, *autoTempo);
        setup.parseSettings();
    }

    SoundReader input(inputPath);
    bool converting = options.resample && input.sampleRate() != kEngineRate;
    float engineRate = static_cast<float>(converting ? kEngineRate : input.sampleRate());
    std::unique_ptr<PluginHost> plugin = setup.load(engineRate);
    if (!options.resample && input.sampleRate() != kEngineRate) {
        char text[240];
        double ratio = static_cast<double>(input.sampleRate()) / kEngineRate;
        float tempo = plugin->parameter(54);
        std::snprintf(text, sizeof text,
                      "feeding %d Hz unconverted: the plug-in's times are set for 44100 Hz, so tempo and step "
                      "lengths come out %.4f times as fast (%.1f BPM plays as %.1f)",
                      input.sampleRate(), ratio, tempo, tempo * ratio);
        console::note(text);
    }

    std::unique_ptr<RenderPlot> plot;
    if (!plotPath.empty()) {
        std::vector<float> values;
        for (std::int32_t i = 0; i < plugin->parameterCount(); ++i) values.push_back(plugin->parameter(i));
        plot = std::make_unique<RenderPlot>(values, static_cast<int>(engineRate), input.sampleRate());
        options.observer = plot.get();
    }

    SoundWriter writer(outputPath, format, input.sampleRate(), 2);
    RenderReport report = render(*plugin, input, writer, options);
    if (plot) plot->save(plotPath, report.framesIn, report.framesOut, inputPath + " -> " + outputPath + ", " + setup.describe());
    writer.commit();
    plugin.reset();

    if (report.clippedSamples > 0)
        console::note(std::to_string(report.clippedSamples) + " samples above 0 dBFS were clipped in " +
                      format.description + "; use --bits 32f to keep them");
    std::printf("pulsetrail: %s -> %s: %s\n", inputPath.c_str(), outputPath.c_str(), summaryOf(report).c_str());
    if (plot)
        std::printf("pulsetrail: picture of the render -> %s (%zu onsets, %zu taps)\n", plotPath.c_str(),
                    plot->onsetSeconds().size(), plot->taps().size());
    return exitcode::kSuccess;
}

}  // namespace

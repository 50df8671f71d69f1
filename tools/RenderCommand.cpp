/*
 * Carries out the render command, from the command line to a finished sound file. runRender
 * collects the arguments in a RenderRequest, settles what they mean together, and hands it to
 * renderOne or, when an output folder is given, to renderIntoFolder. Both end in renderFile, which
 * does one complete render: it checks names, opens the input, loads a plug-in at the input's rate,
 * attaches the watchers, renders, and commits the output before it gives advice. Checks run as
 * early as their facts are known, so a mistake costs as little work as possible. Quietness and the
 * stream for messages are console state shared by everything that prints.
 */
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/SampleRate.h"
#include "tools/BatchRender.h"
#include "tools/CommandLine.h"
#include "tools/EventFile.h"
#include "tools/ParameterTable.h"
#include "tools/Commands.h"
#include "tools/Console.h"
#include "tools/LevelOptions.h"
#include "tools/PluginSetup.h"
#include "tools/RenderAdvice.h"
#include "tools/RenderPlot.h"
#include "tools/Renderer.h"
#include "tools/SoundFiles.h"
#include "tools/TempoDetector.h"
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace {

// "2.5:feedback=0.75": the writes of the setting, each at that time.
std::vector<TimedWrite> timedSetting(const std::string& text) {
    // The first colon ends the time, so any later one stays part of the setting.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw ToolFailure(exitcode::kUsage, "--set-at " + text + ": wants SECONDS:NAME=VALUE, e.g. 2.5:feedback=75%");
    const double second = CommandLine::number("--set-at", text.substr(0, colon), 0.0, 86400.0);
    std::vector<TimedWrite> changes;
    // One setting can stand for more than one write; they all get the same second and keep their
    // order.
    for (const parameters::Write& write : parameters::parseSetting(text.substr(colon + 1)))
        changes.push_back({second, write.index, write.value});
    return changes;
}

// The text is itself the format string. Its two %d and two %s take the rates, the settings help
// and the exit codes in that order, and a literal percent sign added to it has to be doubled.
void printRenderHelp() {
    std::printf(
        "usage: pulsetrail render INPUT OUTPUT [options]\n"
        "       pulsetrail render INPUT... --output-dir DIR [--jobs N] [--format EXT] [options]\n"
        "\n"
        "Renders INPUT (any file libsndfile reads: WAV, AIFF, FLAC, Ogg, ...) through the\n"
        "plug-in's one input and writes its two outputs to OUTPUT, whose extension picks\n"
        "the format: .wav .aiff .caf .w64 .flac .ogg. The plug-in runs at the input's own\n"
        "sample rate (%d to %d Hz), and OUTPUT has it too. Either may be -: the\n"
        "standard input (a pipe is read whole first) or output (give --format EXT; the\n"
        "sound goes out once it is complete, and everything the tool says goes to\n"
        "stderr):\n"
        "  sox in.flac -t wav - | pulsetrail render - - --format wav --set steps=x... | ...\n"
        "\n"
        "  --plugin PATH        the plug-in library (default: $PULSETRAIL_PLUGIN, else the\n"
        "                       installed ../lib/vst/pulsetrail.so from the tool's folder,\n"
        "                       else ../pulsetrail.so, where a build puts it)\n"
        "  --program N|NAME     program 0..7, or its name (in any case, or the beginning of\n"
        "                       it), selected before the settings\n"
        "  --preset FILE        a program file (.fxp) restored into that program, or a bank\n"
        "                       (.fxb) restored whole, then program N (default 0) selected;\n"
        "                       factory: the factory bank of eight programs that comes\n"
        "                       with the tool (../share/pulsetrail/presets/; pulsetrail\n"
        "                       presets lists it)\n"
        "  --set NAME=VALUE     a setting, applied in order after the program (repeatable):\n"
        "%s"
        "      tempo=auto           the input's own tempo, measured over the whole file\n"
        "                           before rendering (50..250; the other octave it could\n"
        "                           be and how sure it is are printed)\n"
        "  --set-at SECONDS:NAME=VALUE  a setting that changes during the render, as a host's\n"
        "                       automation changes it: written before the first block that\n"
        "                       starts at or after SECONDS (repeatable; the settings line,\n"
        "                       the onset count and --plot's bars show the settings at the\n"
        "                       start, --plot's marks and --events what the plug-in did)\n"
        "  --block N            samples per processing block, 1..16384 (default 512)\n"
        "  --input-channel N|mix  the input channel the plug-in hears, 1.., or mix: all\n"
        "                       channels averaged (default)\n"
        "  --gain DB            scale the input by DB decibels (-120..60) before the plug-in\n"
        "                       and the dry signal hear it, to bring a quiet recording up to\n"
        "                       the onset threshold (default 0)\n"
        "  --no-preroll         start the plug-in on the input's first sample, as a host\n"
        "                       that starts with the file does: its onset detector judges\n"
        "                       no block before its sixth, so a hit in the first five\n"
        "                       blocks is missed (by default five silent blocks go first\n"
        "                       and are dropped from the output, so a hit at 0 fires)\n"
        "  --dry DB, --wet DB   the levels of the dry input and of the echo in the output,\n"
        "                       in decibels, -120..24 or -inf (default 0 and 0: the dry\n"
        "                       signal is passed in the output buffers and the plug-in adds\n"
        "                       its echo to it; a stereo input keeps its two channels as the\n"
        "                       dry, others give the plug-in's input to both sides)\n"
        "  --wet-only           only the echo: the same as --dry -inf\n"
        "  --tail SECONDS       render this long after the input ends, 0..600 (default:\n"
        "                       until the echo stays below -90 dBFS for a bar, at most 60 s;\n"
        "                       the quiet end is cut off)\n"
        "  --bits 16|24|32f     sample format (default: the input's, as near as the output\n"
        "                       holds it: 16 bits for 8- and 16-bit and lossy input, 24 for\n"
        "                       24-bit, 32-bit float for float and 32-bit input, where FLAC\n"
        "                       takes 24; Ogg is Vorbis)\n"
        "  --quiet              say nothing but failures: no settings line, notes, warnings\n"
        "                       or summary\n"
        "\n"
        "  --events FILE.csv|FILE.json  also list the render's onsets (time in seconds and\n"
        "                       samples, the block's level against the threshold) and taps\n"
        "                       (time, step 1..16, gain, pan 0..1), in the order they happen,\n"
        "                       as the plug-in reports them (one that reports none is refused)\n"
        "  --plot FILE.png      also draw the render: the input, both outputs, where onsets\n"
        "                       fired and each tap starts (with its step), in seconds and bars\n"
        "                       (the waves alone from a plug-in that reports no onsets)\n"
        "  --output-dir DIR     render every INPUT into DIR/<its name>, each as its own\n"
        "                       render with a fresh plug-in; a failing file is reported\n"
        "                       and the others go on (the exit code is the first failure's);\n"
        "                       names that collide are refused before anything is written\n"
        "  --jobs N             files rendered at once with --output-dir (default: the\n"
        "                       number of processors)\n"
        "  --format EXT         the outputs' extension with --output-dir (default: each\n"
        "                       input's own), or the format of the standard output (-)\n"
        "\n"
        "Onsets: the plug-in judges its input one block at a time. A block fires an onset\n"
        "when the sum of its absolute samples reaches 28 + 400 x sensitivity, so a higher\n"
        "sensitivity means fewer triggers, and the same sound sums higher in a longer\n"
        "--block (a block shorter than 28 samples never fires). Every onset replays its\n"
        "capture on each step that is on; the programs start with every step off, so\n"
        "turn some on (--set steps=x...x...x...x...). Steps 2..16 sound 1..15\n"
        "sixteenths after the onset at their volume; step 1, the leftmost, sounds a bar\n"
        "after it at feedback x its volume, so it is silent at feedback 0.\n"
        "\n"
        "Prints the settings it renders with and a one-line summary with the number of\n"
        "onsets (one per file and a total with --output-dir), warns when the render\n"
        "holds no echo and why, and shows a progress bar on a terminal.\n\n%s",
        static_cast<int>(kLowestSampleRate), static_cast<int>(kHighestSampleRate), parameters::settingsHelp().c_str(),
        kExitCodeHelp);
}

// There is no spelling for the default: kDefault stays in the request only when --bits was not
// given, and renderFile relies on that to tell a choice from its absence.
SampleFormat sampleFormatOf(const std::string& text) {
    if (text == "16") return SampleFormat::kPcm16;
    if (text == "24") return SampleFormat::kPcm24;
    if (text == "32f" || text == "32F") return SampleFormat::kFloat32;
    throw ToolFailure(exitcode::kUsage, "render: --bits " + text + ": valid: 16, 24 or 32f");
}

// 1.. or mix, in any case.
int inputChannelOf(const std::string& text) {
    // People count channels from 1 and the options from 0, with -1 for the mix: "1" gives 0, "2"
    // gives 1, and "MIX" gives -1.
    std::string lowered = text;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered == "mix") return -1;
    long channel = 0;
    try {
        // The general message for a bad number would not mention mix, so it is replaced by one
        // that does. The input is not open yet, so only the range is judged here, not whether the
        // file has that channel.
        channel = CommandLine::wholeNumber("--input-channel", text, 1, 1024);
    } catch (const ToolFailure&) {
        throw ToolFailure(exitcode::kUsage, "render: --input-channel " + text +
                                                ": valid: a channel 1..1024, or mix (all channels averaged)");
    }
    return static_cast<int>(channel) - 1;
}

// A target with this prefix carries two facts in one string: that the sound goes to the standard
// output, and, through the dot, an extension from which outputFormatFor can tell the format as it
// does for a file name.
constexpr const char* kStreamPrefix = "-.";

// The standard output, with the format it is to be written in: "-.wav".
std::string streamTarget(const std::string& format) {
    // Both "wav" and ".wav" become "-.wav". renderOne refuses an empty format before it calls
    // this.
    return std::string(kStreamPrefix) + (format[0] == '.' ? format.substr(1) : format);
}

// The file to write: "-" for the standard output.
std::string fileOf(const std::string& target) {
    // Searching backwards from position 0 tests only the start of the name: "-.wav" gives "-",
    // while "take-.wav" comes back unchanged.
    return target.rfind(kStreamPrefix, 0) == 0 ? std::string("-") : target;
}

// The length must exceed the extension's, so a bare ".png" is refused; of the spellings, only all
// lower and all upper case pass.
bool endsWithPng(const std::string& path) {
    return path.size() > 4 &&
           (path.compare(path.size() - 4, 4, ".png") == 0 || path.compare(path.size() - 4, 4, ".PNG") == 0);
}

// Despite the name, a single render uses this too: the format serves both a folder and the
// standard output, while the picture and the events belong to a single render and are refused with
// a folder.
struct BatchOptions {
    std::string folder;  // empty: a single render
    int jobs = processorCount();
    std::string format;
    std::string plot;    // a picture of a single render
    std::string events;  // its onsets and taps
};

// What the command line asks for.
struct RenderRequest {
    PluginSetup setup;
    LevelOptions levels;
    // The dry and wet gains in here are not final until settleRenderOptions copies them from the
    // levels.
    RenderOptions options;
    SampleFormat bits = SampleFormat::kDefault;
    BatchOptions batch;
    std::vector<std::string> files;
    // The position of tempo=auto among the settings, detected from the input.
    std::optional<std::size_t> autoTempo;
};

// Sorts the arguments into the request one at a time. Each value is checked alone here; what
// depends on several options waits for settleRenderOptions, so that their order on the command
// line does not matter.
void takeRenderOptions(CommandLine& line, RenderRequest& request) {
    RenderOptions& options = request.options;
    BatchOptions& batch = request.batch;
    std::string value;
    while (!line.done()) {
        // The plug-in's options and the level options are offered the argument first; whatever no
        // branch below recognises ends up as a positional name.
        if (request.setup.takeOption(line) || request.levels.takeOption(line)) continue;
        if (line.option("--block", value)) {
            options.blockSize = static_cast<std::int32_t>(CommandLine::wholeNumber("--block", value, 1, 16384));
        } else if (line.option("--input-channel", value)) {
            options.inputChannel = inputChannelOf(value);
        } else if (line.option("--gain", value)) {
            options.inputGain = gainOf(CommandLine::decibels("--gain", value, -120.0, 60.0));
        } else if (line.flag("--no-preroll")) {
            options.prerollBlocks = 0;
        } else if (line.option("--tail", value)) {
            options.tailSeconds = CommandLine::number("--tail", value, 0.0, 600.0);
        } else if (line.option("--set-at", value)) {
            // Changes are appended, so repeated options add up in the order they were given, even
            // when their times are not ascending.
            for (const TimedWrite& change : timedSetting(value)) options.changes.push_back(change);
        } else if (line.option("--bits", value)) {
            request.bits = sampleFormatOf(value);
        } else if (line.flag("--no-resample")) {
            // Still recognised so that a command line that holds it fails with an explanation of
            // what happens instead.
            line.fail("--no-resample is gone: every input renders at its own sample rate, unconverted");
        } else if (line.flag("--quiet")) {
            // This acts at once and on the console as a whole, so it also covers the renders of a
            // folder, which ask console::quiet() themselves.
            console::setQuiet(true);
        } else if (line.option("--plot", value)) {
            batch.plot = value;
        } else if (line.option("--events", value)) {
            // A file name of the wrong kind is turned down here, before a long render has been
            // spent on it.
            checkEventFileName(value);
            batch.events = value;
        } else if (line.option("--output-dir", value)) {
            batch.folder = value;
        } else if (line.option("--jobs", value)) {
            batch.jobs = static_cast<int>(CommandLine::wholeNumber("--jobs", value, 1, 256));
        } else if (line.option("--format", value)) {
            batch.format = value;
        } else {
            request.files.push_back(line.positional());
        }
    }
}

// The options read, what they say together: the levels, the settings, the picture's name.
void settleRenderOptions(const CommandLine& line, RenderRequest& request) {
    // Asking for a dry level and for no dry signal contradict each other, which can only be seen
    // once the last option has been read.
    request.levels.refuseDryWithWetOnly(line);
    request.options.dryGain = request.levels.dryGain;
    request.options.wetGain = request.levels.wetGain;
    // This must come before parseSettings: the value of tempo=auto is unknown until an input has
    // been measured. Its position is kept because settings apply in order, so with tempo=auto
    // followed by tempo=90 the 90 still wins.
    request.autoTempo = takeAutoTempo(request.setup.settings);
    // A setting split by a blank fails here first, with the hint that explains the stray word.
    request.setup.parseSettings();
    const std::string& plot = request.batch.plot;
    if (!plot.empty() && !endsWithPng(plot)) line.fail("--plot " + plot + ": the picture is a .png");
}

// `target`: the output file, or the standard output as streamTarget names it.
int renderFile(PluginSetup setup, RenderOptions options, SampleFormat bits, const std::string& inputPath,
               const std::string& target, const std::string& plotPath, const std::string& eventsPath,
               std::optional<std::size_t> autoTempo);

// Every INPUT into the folder, each as a render of its own.
int renderIntoFolder(const CommandLine& line, const RenderRequest& request) {
    const BatchOptions& batch = request.batch;
    // One picture or event path cannot serve several renders, so both are refused before a job is
    // made.
    if (!batch.plot.empty()) line.fail("--plot draws one render; it does not go with --output-dir");
    if (!batch.events.empty()) line.fail("--events lists one render's; it does not go with --output-dir");
    for (const std::string& file : request.files)
        if (file == "-") line.fail("--output-dir renders files; the standard input (-) goes to a single render");
    std::vector<BatchJob> jobs = batchJobs(request.files, batch.folder, batch.format);
    for (const BatchJob& job : jobs) {
        // Called only for its failure; the format it returns is dropped. An unusable extension
        // thus stops the batch before the first file is rendered, not halfway through.
        outputFormatFor(job.output, request.bits);
        // An output is compared with every input, not just its own, because one job could
        // otherwise replace a file that another has yet to read.
        refuseToReplaceInputs(job.output, request.files);
    }
    // Jobs may run at the same time and share the request, which is const here. renderFile takes
    // the setup and the options by value, so a detected tempo or an added observer stays within
    // its own job.
    return runBatch(jobs, batch.folder, batch.jobs, [&](const BatchJob& job) {
        // The two empty paths mean no picture and no event file. The tempo position is passed on
        // as it is, so each input is measured for itself.
        return renderFile(request.setup, request.options, request.bits, job.input, job.output, "", "",
                          request.autoTempo);
    });
}

// One INPUT into one OUTPUT, either of them perhaps a standard stream.
int renderOne(const CommandLine& line, const RenderRequest& request) {
    const std::vector<std::string>& files = request.files;
    const BatchOptions& batch = request.batch;
    // Too few and too many names get separate messages, as the second case often comes from an
    // unquoted blank in a name, which the hint covers.
    if (files.size() < 2) line.fail("needs INPUT and OUTPUT (see pulsetrail render --help)");
    if (files.size() > 2)
        line.fail("takes one INPUT and one OUTPUT; \"" + files[2] +
                  "\" is one more (quote a name with blanks; -- ends the options; --output-dir renders several)");
    std::string output = files[1];
    if (output == "-") {
        if (batch.format.empty())
            line.fail(
                "the standard output (-) has no extension to tell the format: give --format wav (or aiff, caf, "
                "w64, flac, ogg)");
        // The sound goes to stdout; everything said goes to stderr.
        console::setResultsToStderr(true);
        // From here the target holds the format as well as the destination; renderFile turns it
        // back into "-" when it needs the name to open.
        output = streamTarget(batch.format);
    } else if (!batch.format.empty()) {
        // Refused rather than ignored, since a format that disagreed with the file's extension
        // would leave two answers to the same question.
        line.fail("--format goes with --output-dir or the standard output (-); a file's extension gives its format");
    }
    return renderFile(request.setup, request.options, request.bits, files[0], output, batch.plot, batch.events,
                      request.autoTempo);
}

}  // namespace

// The request is complete and settled before either path starts, so no input is opened while
// options can still fail. The presence of an output folder alone decides between the two paths.
int runRender(const std::vector<std::string>& arguments) {
    CommandLine line("render", arguments);
    if (line.helpWanted()) {
        printRenderHelp();
        return exitcode::kSuccess;
    }
    RenderRequest request;
    takeRenderOptions(line, request);
    settleRenderOptions(line, request);
    return request.batch.folder.empty() ? renderOne(line, request) : renderIntoFolder(line, request);
}

namespace {

// The plug-in would keep its previous rate at any other, and play off the beat.
void refuseUnusableRate(const SoundReader& input, const std::string& inputPath) {
    if (!usableSampleRate(static_cast<float>(input.sampleRate())))
        throw ToolFailure(exitcode::kInput, console::inputName(inputPath) + " is at " +
                                                std::to_string(input.sampleRate()) +
                                                " Hz; the plug-in runs at " +
                                                std::to_string(static_cast<int>(kLowestSampleRate)) + " to " +
                                                std::to_string(static_cast<int>(kHighestSampleRate)) + " Hz");
}

// Setting names are resolved without a plug-in, so an index can be beyond what the loaded one has.
// Indexes count from 0: with 58 parameters, 57 is the last that passes. It has to run after
// loading and before the render writes the first change.
void refuseUnknownTimedWrites(const RenderOptions& options, const PluginHost& plugin) {
    for (const TimedWrite& change : options.changes)
        if (change.index >= plugin.parameterCount())
            throw ToolFailure(exitcode::kUsage, "--set-at: the plug-in has no parameter " +
                                                    std::to_string(change.index) + " (it has " +
                                                    std::to_string(plugin.parameterCount()) + ")");
}

// "pulsetrail: render: program 0 "...": tempo 120.0 BPM, ...", for a plug-in of Pulsetrail's parameters.
void printSettingsLine(PluginHost& plugin, const RenderOptions& options) {
    // settingsLine reads the values by Pulsetrail's own indexes, so a plug-in with another number
    // of parameters gets no line rather than a misleading one.
    if (console::quiet() || plugin.parameterCount() != kParameterCount) return;
    std::vector<float> values(kParameterCount);
    // The values are read back from the plug-in, not taken from the request, so the line shows
    // what the program and the settings came to together.
    for (std::int32_t i = 0; i < kParameterCount; ++i) values[static_cast<std::size_t>(i)] = plugin.parameter(i);
    const LevelOptions levels{options.dryGain, options.wetGain};
    std::fprintf(console::results(), "pulsetrail: render: program %d \"%s\": %s%s\n", plugin.currentProgram(),
                 plugin.programName().c_str(), parameters::settingsLine(values).c_str(), levels.describe().c_str());
    // Pushes the line out before the render starts; through a pipe it could otherwise sit in the
    // buffer until the end.
    std::fflush(console::results());
}

// Where onsets fired and taps started, as the plug-in reports them, for the
// picture and the event file; both watch the render once added to its observers.
struct RenderWatchers {
    // Declared before the plot, which is given a pointer to it: members are destroyed in reverse
    // order, so the plot goes first and its pointer does not outlive the events.
    std::unique_ptr<RenderEvents> events;  // null: not asked for, or the plug-in reports none
    std::unique_ptr<RenderPlot> plot;
};

// The observers list gets plain pointers while the returned struct owns the objects, so the struct
// has to live until render() is over. Returning it is fine, since moving a unique_ptr leaves its
// object where it is.
RenderWatchers watchersFor(PluginHost& plugin, RenderOptions& options, const std::string& plotPath,
                           const std::string& eventsPath, int sampleRate) {
    RenderWatchers watchers;
    if (!plotPath.empty() || !eventsPath.empty()) {
        // A plug-in that cannot report matters differently to the two options: an event file would
        // have nothing to list and is refused before rendering, while a picture can still show the
        // waves.
        if (const PtBlockEvents* report = RenderEvents::requestReport(plugin)) {
            watchers.events = std::make_unique<RenderEvents>(*report, sampleRate);
            options.observers.push_back(watchers.events.get());
        } else if (!eventsPath.empty()) {
            throw ToolFailure(exitcode::kPlugin, "--events: " + plugin.path() +
                                                     " does not report its onsets and taps (a Pulsetrail plug-in "
                                                     "of this release does), so there are none to list; nothing "
                                                     "was rendered");
        }
    }
    if (!plotPath.empty()) {
        // The tempo is read now, before timed changes are written, so the bars in the picture
        // follow the tempo at the start. A null events pointer makes it draw the waves alone.
        watchers.plot = std::make_unique<RenderPlot>(plugin.parameter(kParamTempo), watchers.events.get(), sampleRate);
        options.observers.push_back(watchers.plot.get());
    }
    return watchers;
}

// The warnings and notes a finished render gives.
void adviseOnRender(const RenderReport& report, const RenderOptions& options, int channels, const OutputFormat& format,
                    const std::string& outputPath) {
    warnAboutInput(report);
    warnAboutSilence(report, options, channels);
    // A level above zero means the tail ended while the echo still sounded; zero has nothing to
    // tell and has no logarithm. A level of 0.01 is shown as -40 dBFS.
    if (report.tailCutLevel > 0.0f) {
        char text[160];
        std::snprintf(text, sizeof text, "tail cut at %.0f s while the echo was still at %.0f dBFS; use --tail SECONDS",
                      report.tailCutSeconds, 20.0 * std::log10(static_cast<double>(report.tailCutLevel)));
        console::note(text);
    }
    if (report.clippedSamples > 0) console::note(clippingAdvice(report, format, outputPath));
}

// The summary, then where the picture and the events went.
void printRenderResults(const RenderReport& report, const RenderWatchers& watchers, const std::string& inputPath,
                        const std::string& outputPath, const std::string& plotPath, const std::string& eventsPath) {
    // The figures come from the finished report and from what the watchers gathered, so this runs
    // after the render. Quiet drops the lines, not the files they speak of.
    if (console::quiet()) return;
    std::fprintf(console::results(), "pulsetrail: %s -> %s: %s\n", console::inputName(inputPath).c_str(),
                 console::outputName(outputPath).c_str(), summaryOf(report).c_str());
    if (watchers.plot && !watchers.events)
        std::fprintf(console::results(),
                     "pulsetrail: picture of the render -> %s (the waves alone: the plug-in reports no onsets or "
                     "taps)\n",
                     plotPath.c_str());
    // Past this point the counts exist. An event file cannot be missed by returning here, because
    // watchersFor has already refused one without a report.
    if (!watchers.events) return;
    const std::size_t onsets = watchers.events->onsets().size();
    const std::size_t taps = watchers.events->taps().size();
    const std::string counts = std::to_string(onsets) + (onsets == 1 ? " onset, " : " onsets, ") +
                               std::to_string(taps) + (taps == 1 ? " tap" : " taps");
    if (watchers.plot)
        std::fprintf(console::results(), "pulsetrail: picture of the render -> %s (%s)\n", plotPath.c_str(),
                     counts.c_str());
    if (!eventsPath.empty())
        std::fprintf(console::results(), "pulsetrail: events of the render -> %s (%s)\n", eventsPath.c_str(),
                     counts.c_str());
}

// Does one whole render and reports failure by throwing. Both unnamed namespaces of a source file
// are the same one, so this is the function declared above for the two callers. The setup and the
// options are copies because both are changed below: by the detected tempo and by the observers.
int renderFile(PluginSetup setup, RenderOptions options, SampleFormat bits, const std::string& inputPath,
               const std::string& target, const std::string& plotPath, const std::string& eventsPath,
               std::optional<std::size_t> autoTempo) {
    // Both names are needed: the target tells the format, even for the standard output, and the
    // path is what gets opened and shown.
    const std::string outputPath = fileOf(target);
    // The name is judged before any reading; the sample format follows the input.
    outputFormatFor(target, bits);
    // Has to precede the writer, or an output that names the input could destroy the sound still
    // to be read.
    refuseToReplaceInputs(outputPath, {inputPath});
    // The tempo is measured over the file before the render opens it. The settings parsed earlier
    // did not have it, so they are parsed again, in this render's copy, before the plug-in is
    // loaded with them.
    if (autoTempo) {
        applyDetectedTempo(inputPath, setup.settings, *autoTempo);
        setup.parseSettings();
    }

    SoundReader input(inputPath);
    console::setSubject(inputPath);
    if (input.frames() == 0) throw ToolFailure(exitcode::kInput, "no audio in " + console::inputName(inputPath));
    // Asked a second time because the input's own sample format is known only now; it decides the
    // depth when --bits was not given.
    OutputFormat format = outputFormatFor(target, bits, input.sampleFormat());
    if (format.lossy && bits != SampleFormat::kDefault)
        console::note(format.description + " is lossy; --bits does not apply to it");
    // Must come before the load, which starts the plug-in at exactly this rate.
    refuseUnusableRate(input, inputPath);
    std::unique_ptr<PluginHost> plugin = setup.load(static_cast<float>(input.sampleRate()));
    refuseUnknownTimedWrites(options, *plugin);
    printSettingsLine(*plugin, options);
    // Held in a local until the function ends, since the options now contain pointers to the
    // watchers and the results are read from them after the render.
    const RenderWatchers watchers = watchersFor(*plugin, options, plotPath, eventsPath, input.sampleRate());

    SoundWriter writer(outputPath, format, input.sampleRate(), 2);
    RenderReport report = render(*plugin, input, writer, options);
    // A header can announce frames that do not decode, so emptiness is asked again after the
    // render. Throwing here skips the commit.
    if (report.framesIn == 0) throw ToolFailure(exitcode::kInput, "no audio in " + console::inputName(inputPath));
    // The picture and the event file are written before the sound is committed, so if either fails
    // the render is not finished as if it had succeeded.
    if (watchers.plot)
        watchers.plot->save(plotPath, report.framesIn, report.framesOut,
                            console::inputName(inputPath) + " -> " + console::outputName(outputPath) + ", " +
                                setup.describe());
    // The pointer cannot be null here: with an events path, watchersFor either made the events or
    // threw.
    if (!eventsPath.empty()) writeEventFile(eventsPath, *watchers.events, input.sampleRate());
    writer.commit();
    plugin.reset();

    // Advice comes after the commit, so it speaks of an output that is complete. The plug-in is
    // already gone by then; the watchers are only asked for what they gathered.
    adviseOnRender(report, options, input.channels(), format, outputPath);
    printRenderResults(report, watchers, inputPath, outputPath, plotPath, eventsPath);
    return exitcode::kSuccess;
}

}  // namespace

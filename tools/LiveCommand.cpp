// pulsetrail live: the plug-in on a live input, in real time on a JACK server,
// with its editor in a window of its own. The plug-in library runs through its
// record, as in render and edit; the JACK client and what runs in JACK's
// process callback are live/'s.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/SampleRate.h"
#include "live/JackHost.h"
#include "tools/CommandLine.h"
#include "tools/Commands.h"
#include "tools/Console.h"
#include "tools/EditorWindow.h"
#include "tools/LevelOptions.h"
#include "tools/ParameterTable.h"
#include "tools/PluginSetup.h"
#include "tools/SoundFiles.h"
#include "tools/ToolFailure.h"
#include "tools/TransportTempo.h"

namespace {

// The detector judges whole blocks: below this period it seldom fires on drums.
constexpr std::uint32_t kSmallestGoodPeriod = 256;

void printLiveHelp() {
    std::printf(
        "usage: pulsetrail live [--program N] [--preset FILE] [--set NAME=VALUE ...]\n"
        "                       [--name CLIENT] [--connect IN_PORT] [--connect-out L R]\n"
        "                       [--dry DB] [--wet DB] [--sync] [--no-editor]\n"
        "\n"
        "Runs the plug-in in real time on a JACK server (jackd, or PipeWire's JACK), with\n"
        "one input port and two output ports, and shows its editor in a window of its\n"
        "own when there is an X11 display. The sample rate and the period are the\n"
        "server's. Close the window or press Ctrl-C to stop: the counts of the run are\n"
        "printed, then the settings as --set options for pulsetrail render.\n"
        "\n"
        "  --plugin PATH        the plug-in library, as in render\n"
        "  --program N, --preset FILE, --set NAME=VALUE\n"
        "                       the settings to start from, as in render\n"
        "  --name CLIENT        the JACK client's name (default pulsetrail); its ports are\n"
        "                       CLIENT:in, CLIENT:out_left and CLIENT:out_right\n"
        "  --connect IN_PORT    connect the input to this port (e.g. system:capture_1)\n"
        "  --connect-out L R    connect the outputs to these two ports (default: the first\n"
        "                       two playback ports of the sound card, when it has them)\n"
        "  --dry DB, --wet DB   the levels of the dry input and of the echo in the outputs,\n"
        "                       in decibels, -120..24 or -inf (default 0 and 0: the input\n"
        "                       on both outputs, the echo added to it)\n"
        "  --wet-only           only the echo: the same as --dry -inf\n"
        "  --sync               take the tempo from JACK's transport while a timebase\n"
        "                       master gives one (else the tempo setting plays); the\n"
        "                       settings printed at the end keep the tempo setting\n"
        "  --no-editor          run without the editor's window\n"
        "\n"
        "Prints the server's rate and period and what the ports are connected to when it\n"
        "starts, and at the end the periods run, the xruns and the longest process\n"
        "callback against the period. JACK failures (no server, a port that does not\n"
        "exist, the server gone while running) are plug-in failures, exit code 4.\n\n%s",
        kExitCodeHelp);
}

// Stops the client before anything it runs goes: declared after the plug-in,
// so that it is undone first on every way out.
struct StopFirst {
    JackHost& host;
    ~StopFirst() { host.stop(); }
};

std::string milliseconds(double nanoseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", nanoseconds / 1e6);
    return text;
}

std::string periodText(std::uint32_t frames, std::uint32_t rate) {
    return std::to_string(frames) + " frames (" + milliseconds(1e9 * frames / rate) + ")";
}

void say(const std::string& text) {
    std::printf("pulsetrail: live: %s\n", text.c_str());
    std::fflush(stdout);
}

void noteSmallPeriod(std::uint32_t frames) {
    if (frames >= kSmallestGoodPeriod) return;
    console::note("the period is " + std::to_string(frames) +
                  " frames: blocks under 256 samples rarely fire the detector on real drums, since it compares "
                  "whole blocks; run the server with a period of 256 frames or more (jackd -p 256 ...)");
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "nothing" : text;
}

std::string bpmText(float bpm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f BPM", static_cast<double>(bpm));
    return text;
}

// Writes --sync's tempo into the plug-in when the transport's changes, and the
// musician's own tempo back when no master gives one.
class TempoFollower {
public:
    explicit TempoFollower(PluginHost& plugin) : plugin(plugin) {}

    void follow(double transportBpm) {
        const float given = syncedTempo(transportBpm);
        const float now = plugin.parameter(kParamTempo);
        if (given == given) {
            if (following && given == lastGiven) return;
            if (!following || now != lastWritten) ownTempo = now;
            write(given);
            lastGiven = given;
            following = true;
            say("tempo " + bpmText(given) + " from the JACK transport");
        } else if (following) {
            if (now != lastWritten) ownTempo = now;
            write(ownTempo);
            following = false;
            say("the JACK transport gives no tempo now; back to the tempo setting, " + bpmText(ownTempo));
        }
    }
    // The musician's tempo back in the plug-in, for the settings printed at the end.
    void restore() {
        if (!following) return;
        if (plugin.parameter(kParamTempo) != lastWritten) return;  // set in the editor since
        plugin.setParameter(kParamTempo, ownTempo);
        following = false;
    }

private:
    void write(float bpm) {
        plugin.setParameter(kParamTempo, bpm);
        lastWritten = plugin.parameter(kParamTempo);
    }

    PluginHost& plugin;
    bool following = false;
    float lastGiven = 0.0f;
    float lastWritten = 0.0f;
    float ownTempo = 0.0f;
};

// Takes what the input heard from the client's ring into a float WAV (the
// testing option --keep-heard).
class HeardFile {
public:
    HeardFile(const std::string& path, int rate)
        : target(path), writer(path, outputFormatFor(path, SampleFormat::kFloat32), rate, 1), chunk(8192) {}
    void drain(JackHost& host) {
        for (std::size_t got; (got = host.takeHeard(chunk.data(), chunk.size())) > 0;)
            writer.write(chunk.data(), static_cast<std::int64_t>(got));
    }
    void finish(JackHost& host) {
        drain(host);
        writer.commit();
        std::uint32_t first = 0;
        const bool started = host.heardStarted(first);
        say("kept what the input heard: " + std::to_string(writer.framesWritten()) + " frames" +
            (started ? " from frame " + std::to_string(first) : "") + " in " + target);
        if (!host.heardComplete())
            console::warning("--keep-heard fell behind the input; " + target + " ends where it did");
    }

private:
    std::string target;
    SoundWriter writer;
    std::vector<float> chunk;
};

// What the command line asks for.
struct LiveRequest {
    PluginSetup setup;
    LevelOptions levels;
    JackHostOptions options;
    std::string source;              // --connect's port; empty: none
    std::vector<std::string> sinks;  // --connect-out's two; empty: the sound card's
    std::string heardPath;
    bool withEditor = true;
};

LiveRequest takeLiveOptions(CommandLine& line) {
    LiveRequest request;
    std::string value;
    while (!line.done()) {
        if (request.setup.takeOption(line) || request.levels.takeOption(line)) continue;
        if (line.option("--name", value)) {
            if (value.empty()) line.fail("--name needs a client name");
            request.options.clientName = value;
        } else if (line.option("--connect", value)) {
            request.source = value;
        } else if (line.option("--connect-out", value)) {
            request.sinks = {value, line.furtherValue("--connect-out needs two ports, L and R")};
        } else if (line.flag("--no-editor")) {
            request.withEditor = false;
        } else if (line.flag("--sync")) {
            request.options.followTransport = true;
        } else if (line.option("--keep-heard", value)) {
            request.heardPath = value;
            request.options.keepHeard = true;
        } else {
            const std::string word = line.positional();
            line.fail("takes no file names; \"" + word + "\" is one (see pulsetrail live --help)");
        }
    }
    request.setup.parseSettings();
    request.levels.refuseDryWithWetOnly(line);
    request.options.dryGain = request.levels.dryGain;
    request.options.wetGain = request.levels.wetGain;
    return request;
}

ToolFailure jackFailure(const std::string& what) { return ToolFailure(exitcode::kPlugin, "live: " + what); }

// The JACK client, once the ports named are there and the server's rate is
// one the plug-in runs at; nothing runs yet.
std::unique_ptr<JackHost> openClient(const LiveRequest& request) {
    std::unique_ptr<JackHost> host;
    try {
        host = std::make_unique<JackHost>(request.options);
    } catch (const LiveFailure& failure) {
        throw jackFailure(failure.what());
    }
    try {
        if (!request.source.empty()) host->checkSource(request.source);
    } catch (const LiveFailure& failure) {
        throw jackFailure("--connect " + request.source + ": " + failure.what());
    }
    try {
        for (const std::string& sink : request.sinks) host->checkSink(sink);
    } catch (const LiveFailure& failure) {
        throw jackFailure("--connect-out: " + std::string(failure.what()));
    }
    const std::uint32_t rate = host->sampleRate();
    if (!usableSampleRate(static_cast<float>(rate)))
        throw jackFailure("the JACK server runs at " + std::to_string(rate) + " Hz; the plug-in runs at " +
                          std::to_string(static_cast<int>(kLowestSampleRate)) + " to " +
                          std::to_string(static_cast<int>(kHighestSampleRate)) + " Hz");
    return host;
}

// "program 0 "...": tempo 120.0 BPM, ...", for a plug-in of Pulsetrail's parameters.
void sayProgram(PluginHost& plugin, const LevelOptions& levels) {
    if (plugin.parameterCount() != kParameterCount) return;
    std::vector<float> values(kParameterCount);
    for (std::int32_t i = 0; i < kParameterCount; ++i) values[static_cast<std::size_t>(i)] = plugin.parameter(i);
    say("program " + std::to_string(plugin.currentProgram()) + " \"" + plugin.programName() +
        "\": " + parameters::settingsLine(values) + levels.describe());
}

// Runs the plug-in on the client and connects its ports: the input to
// --connect's, the outputs to --connect-out's or else the sound card's first
// two (which become `sinks`).
void startAndConnect(JackHost& host, AEffect& record, const std::string& source, std::vector<std::string>& sinks) {
    try {
        host.start(record);
        if (!source.empty()) host.connect(source, host.inputPort());
        if (sinks.empty()) {
            const std::vector<std::string> card = host.physicalSinks();
            if (!card.empty()) sinks = {card[0], card[card.size() > 1 ? 1 : 0]};
        }
        for (std::size_t side = 0; side < sinks.size(); ++side)
            host.connect(host.outputPort(static_cast<int>(side)), sinks[side]);
    } catch (const LiveFailure& failure) {
        throw jackFailure(failure.what());
    }
}

// The server, the client and what its ports are connected to, with a note for
// what is missing.
void sayConnections(JackHost& host, std::uint32_t rate, const LiveRequest& request, PluginHost& plugin) {
    const std::uint32_t period = host.period();
    say("JACK server \"" + JackHost::serverName() + "\": " + std::to_string(rate) + " Hz, period " +
        periodText(period, rate) + "; client \"" + host.clientName() + "\"");
    say(host.inputPort() + " <- " + joined(host.connectionsOf(host.inputPort())));
    for (int side = 0; side < 2; ++side)
        say(host.outputPort(side) + " -> " + joined(host.connectionsOf(host.outputPort(side))));
    if (request.source.empty())
        console::note("the input is not connected; connect it with --connect PORT or a patchbay");
    if (request.sinks.empty())
        console::note("the sound card has no playback ports; connect the outputs with --connect-out L R or a patchbay");
    noteSmallPeriod(period);
    if (request.options.followTransport)
        say("--sync: the tempo follows JACK's transport while a timebase master gives one; until then the tempo "
            "setting plays, " + bpmText(plugin.parameter(kParamTempo)));
}

// The editor's window, or none when it is not wanted or cannot open.
std::unique_ptr<EditorWindow> openLiveEditor(const std::optional<EditorSize>& size) {
    std::unique_ptr<EditorWindow> window;
    if (size) {
        std::string reason;
        window = EditorWindow::open(*size, reason);
        if (window == nullptr) console::note("no editor: " + reason + "; the echo runs without it (--no-editor)");
    }
    return window;
}

// What the GUI thread does between its events while the plug-in runs: keeps
// what the input heard, follows the server's changes and --sync's tempo, and
// ends the run when the server has gone.
class RunWatch {
public:
    RunWatch(JackHost& client, HeardFile* heardFile, PluginHost& plugin, bool followTransport)
        : host(client), heard(heardFile), tempo(plugin), following(followTransport) {}

    // Answers whether the run goes on.
    bool carryOn() {
        if (heard) heard->drain(host);
        if (host.serverGone(goneReason)) {
            gone = true;
            return false;
        }
        if (host.configurationChanges() != changesSeen) {
            changesSeen = host.configurationChanges();
            sayNewConfiguration();
        }
        if (following) tempo.follow(host.transportTempo());
        return true;
    }
    void restoreTempo() { tempo.restore(); }
    // Whether the run ended because the server went away, and why (may be empty).
    bool serverGone(std::string& reason) const {
        reason = goneReason;
        return gone;
    }

private:
    void sayNewConfiguration() {
        const std::uint32_t nowRate = host.sampleRate();
        say("the JACK server now runs at " + std::to_string(nowRate) + " Hz, period " +
            periodText(host.period(), nowRate));
        if (!usableSampleRate(static_cast<float>(nowRate)))
            console::warning("the plug-in does not run at " + std::to_string(nowRate) +
                             " Hz and keeps its last rate: the echo plays off the beat");
        noteSmallPeriod(host.period());
    }

    JackHost& host;
    HeardFile* heard;
    TempoFollower tempo;
    const bool following;
    std::uint32_t changesSeen = 0;
    std::string goneReason;
    bool gone = false;
};

// "1875 periods (10.00 s), 0 xruns; the longest process callback took ..."
std::string runFigures(const JackHostStatistics& figures, std::uint32_t startRate) {
    // The server may be gone: the figures are the client's own.
    const std::uint32_t endRate = figures.sampleRate > 0 ? figures.sampleRate : startRate;
    char counts[320];
    int length = std::snprintf(counts, sizeof counts, "%llu periods (%.2f s), %llu xrun%s",
                               static_cast<unsigned long long>(figures.periods),
                               static_cast<double>(figures.framesProcessed) / endRate,
                               static_cast<unsigned long long>(figures.xruns), figures.xruns == 1 ? "" : "s");
    if (figures.periods > 0 && figures.longestSampleRate > 0 && length > 0) {
        const double periodNanoseconds = 1e9 * figures.longestPeriodFrames / figures.longestSampleRate;
        const double longest = static_cast<double>(figures.longestNanoseconds);
        std::snprintf(counts + length, sizeof counts - static_cast<std::size_t>(length),
                      "; the longest process callback took %s of its %s period (%.1f %%), %s on average",
                      milliseconds(longest).c_str(), milliseconds(periodNanoseconds).c_str(),
                      100.0 * longest / periodNanoseconds,
                      milliseconds(static_cast<double>(figures.totalNanoseconds) / static_cast<double>(figures.periods))
                          .c_str());
    }
    return counts;
}

}  // namespace

int runLive(const std::vector<std::string>& arguments) {
    CommandLine line("live", arguments);
    if (line.helpWanted()) {
        printLiveHelp();
        return exitcode::kSuccess;
    }
    LiveRequest request = takeLiveOptions(line);

    // Ctrl-C ends the run cleanly from the start, and prints the settings.
    CloseOnSignal closeOnSignal;
    std::unique_ptr<JackHost> host = openClient(request);
    const std::uint32_t rate = host->sampleRate();
    // The settings printed at the end are what the run changed of this program.
    const std::vector<float> program = programValuesOf(request.setup, static_cast<float>(rate));
    std::unique_ptr<PluginHost> plugin = request.setup.load(static_cast<float>(rate));
    plugin->requireOneInputTwoOutputs();
    std::optional<EditorSize> editorSize;
    if (request.withEditor) editorSize = editorSizeOf(*plugin);
    sayProgram(*plugin, request.levels);
    std::unique_ptr<HeardFile> heard;
    if (!request.heardPath.empty()) heard = std::make_unique<HeardFile>(request.heardPath, static_cast<int>(rate));

    StopFirst stopFirst{*host};
    startAndConnect(*host, plugin->record(), request.source, request.sinks);
    sayConnections(*host, rate, request, *plugin);
    std::unique_ptr<EditorWindow> window = openLiveEditor(editorSize);
    say(std::string("running; ") + (window ? "close the editor's window or press Ctrl-C to stop" : "press Ctrl-C to stop"));

    RunWatch watch(*host, heard.get(), *plugin, request.options.followTransport);
    auto carryOn = [&]() { return watch.carryOn(); };
    if (request.options.followTransport) carryOn();
    if (window)
        runEditor(*plugin, *window, carryOn);
    else
        runWithoutEditor(carryOn);
    window.reset();
    host->stop();
    say(runFigures(host->statistics(), rate));
    if (heard) heard->finish(*host);

    watch.restoreTempo();
    const std::vector<std::string> settings = settingsOf(*plugin, program);
    std::printf("%s\n", optionsLine(settings).c_str());
    std::fflush(stdout);
    std::string goneReason;
    if (watch.serverGone(goneReason))
        throw jackFailure("the JACK server went away" + (goneReason.empty() ? std::string() : " (" + goneReason + ")") +
                          "; the run stopped there");
    return exitcode::kSuccess;
}

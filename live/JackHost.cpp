/*
 * Runs an effect record as a JACK client with one input and two outputs. The constructor opens the
 * client and sets its ports and callbacks; start() prepares the plug-in and activates the client,
 * the server then calls process() for each period, and stop() suspends the plug-in again. A mutex
 * orders start, stop and reconfigure, but process() takes no lock: it raises inProcess before it
 * reads pluginReady, while the others clear pluginReady before they wait for inProcess to drop.
 * Figures, tempo and the input heard leave the process thread through atomics and a ring buffer.
 */
#include "live/JackHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "base/DryWetMix.h"

namespace {

constexpr const char* kInputName = "in";
constexpr const char* kOutputNames[2] = {"out_left", "out_right"};
// What the input heard waits here until another thread takes it: long enough
// for a display, a disk or a loaded machine to hold that thread up a while.
constexpr double kHeardSeconds = 16.0;
// The longest a change of rate or period, or the stop, waits for a process
// call under way; the server cancels a client's thread only when it goes away.
constexpr auto kLongestWait = std::chrono::seconds(2);
// How many ports a message lists before it says how many more there are.
constexpr std::size_t kPortsListed = 8;

// libjack's own messages ("Cannot connect to server socket ...") would come
// before ours and say less; every failure is reported by the tool instead.
void quiet(const char*) {}

// Eleven foreign ports give eight names and ", and 3 more"; a null list gives an empty string, for
// which checkPort has its own wording.
std::string listOf(const char** ports, const std::string& own) {
    std::string text;
    std::size_t listed = 0, more = 0;
    for (std::size_t i = 0; ports != nullptr && ports[i] != nullptr; ++i) {
        const std::string name = ports[i];
        // The colon is compared too: with the own name "echo", the port "echo:in" is skipped but
        // "echo2:in" is listed.
        if (name.compare(0, own.size() + 1, own + ":") == 0) continue;
        if (listed == kPortsListed) {
            ++more;
            continue;
        }
        text += (listed++ == 0 ? "" : ", ") + name;
    }
    if (more > 0) text += ", and " + std::to_string(more) + " more (jack_lsp lists them)";
    return text;
}

std::uint64_t nanosecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

// Waits while `busy` holds, at most kLongestWait.
void waitWhile(const std::atomic<bool>& busy) {
    const auto until = std::chrono::steady_clock::now() + kLongestWait;
    // Polling leaves the process thread nothing to do but store the flag.
    while (busy.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

}  // namespace

// NaN stands for no tempo, as in process(), so a reader before the first period finds what it
// would find when the transport gives none.
JackHost::JackHost(const JackHostOptions& options) : settings(options), tempo(std::nan("")) {
    // Set before the client is opened, because a failed open is the first thing libjack would
    // report.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    client = jack_client_open(settings.clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
        const std::string server = serverName();
        // The status is a set of bits, so each cause is tested with a mask; what matches neither
        // test is shown in hex below.
        if ((status & (JackServerFailed | JackServerError)) != 0)
            throw LiveFailure("no JACK server is running" +
                              (server == "default"
                                   ? std::string()
                                   : " by the name \"" + server + "\" (JACK_DEFAULT_SERVER)") +
                              "; start one first, e.g. jackd -d alsa -d hw:0, or use PipeWire's JACK (pw-jack "
                              "pulsetrail live ...)");
        if ((status & JackVersionError) != 0)
            throw LiveFailure("the JACK server \"" + server + "\" speaks another protocol than this libjack");
        // "0x", at most eight digits of a 32-bit value and the terminator take 11 of the 16 bytes.
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(status));
        throw LiveFailure("the JACK server \"" + server + "\" refused the client \"" + settings.clientName +
                          "\" (status " + code + ")");
    }
    input = jack_port_register(client, kInputName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    for (int side = 0; side < 2; ++side)
        outputs[side] = jack_port_register(client, kOutputNames[side], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    // The destructor does not run when the constructor throws, so from here on each failure closes
    // the client itself before throwing.
    if (input == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) {
        jack_client_close(client);
        client = nullptr;
        throw LiveFailure("the JACK server would not give the client \"" + settings.clientName + "\" its ports");
    }
    if (settings.keepHeard) {
        // At 48000 Hz this asks for 16 * 48000 * 4 = 3072000 bytes, which libjack rounds up to a
        // power of two. The size follows the rate at construction; reconfigure() leaves it alone.
        heard = jack_ringbuffer_create(static_cast<std::size_t>(kHeardSeconds * jack_get_sample_rate(client)) *
                                       sizeof(float));
        if (heard == nullptr) {
            jack_client_close(client);
            client = nullptr;
            throw std::bad_alloc();
        }
    }
    // JACK wants its callbacks set before the client is activated, which start() does. They get
    // the bare `this`, so the object must stay at its address while the client is open.
    jack_set_process_callback(client, processCallback, this);
    jack_set_buffer_size_callback(client, bufferSizeCallback, this);
    jack_set_sample_rate_callback(client, sampleRateCallback, this);
    jack_set_xrun_callback(client, xrunCallback, this);
    jack_on_info_shutdown(client, shutdownCallback, this);
}

JackHost::~JackHost() {
    stop();
    if (client != nullptr && gone.load()) {
        // Also after the server went away the client is closed, which frees
        // its memory; but libjack may wait there for a server that is in no
        // state to answer, and the person at the shell must not wait with it.
        auto closed = std::make_shared<std::atomic<bool>>(false);
        // The thread holds copies of the client handle and of the shared flag, not `this`, so it
        // can go on after the wait below has given up and the object is gone.
        std::thread([doomed = client, closed]() {
            jack_client_close(doomed);
            closed->store(true);
        }).detach();
        const auto until = std::chrono::steady_clock::now() + kLongestWait;
        while (!closed->load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (client != nullptr) {
        // Closed before the ring buffer is freed, since process() writes into that buffer.
        jack_client_close(client);
    }
    if (heard != nullptr) jack_ringbuffer_free(heard);
}

// Asked of libjack rather than taken from the settings: the server may have altered the name to
// keep it unique.
std::string JackHost::clientName() const { return jack_get_client_name(client); }

std::string JackHost::serverName() {
    const char* named = std::getenv("JACK_DEFAULT_SERVER");
    // A variable that is set but empty counts as unset. The constructor compares with "default" to
    // leave the name out of its message.
    return named != nullptr && named[0] != '\0' ? named : "default";
}

std::uint32_t JackHost::sampleRate() const { return jack_get_sample_rate(client); }

std::uint32_t JackHost::period() const { return jack_get_buffer_size(client); }

// JACK's full port name, client and port joined by a colon, which is the form connect() and
// connectionsOf() need.
std::string JackHost::inputPort() const { return jack_port_name(input); }

std::string JackHost::outputPort(int side) const { return jack_port_name(outputs[side]); }

// Directions are JACK's: what feeds this client is an output port of its owner, and what it feeds
// is an input port.
void JackHost::checkSource(const std::string& port) const { checkPort(port, JackPortIsOutput); }

void JackHost::checkSink(const std::string& port) const { checkPort(port, JackPortIsInput); }

// Returns quietly if the port exists, has the direction and carries audio; otherwise throws with
// the ports that would do. Asking for a source by the name of a playback port ends in "gives no
// audio", a misspelt name in "there is no JACK port".
void JackHost::checkPort(const std::string& port, unsigned long direction) const {
    jack_port_t* found = jack_port_by_name(client, port.c_str());
    if (found != nullptr && (static_cast<unsigned long>(jack_port_flags(found)) & direction) != 0 &&
        std::strcmp(jack_port_type(found), JACK_DEFAULT_AUDIO_TYPE) == 0)
        return;
    const std::string verb = direction == JackPortIsOutput ? "give" : "take";
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, direction);
    // The names are copied into the string before the array is freed; the array is null when no
    // port matches.
    const std::string candidates = listOf(ports, clientName());
    jack_free(ports);
    const std::string problem = found == nullptr ? "there is no JACK port \"" + port + "\""
                                                 : "the JACK port \"" + port + "\" " + verb + "s no audio";
    throw LiveFailure(problem + (candidates.empty() ? "; no port " + verb + "s audio (is a sound card's driver running?)"
                                                    : "; the ports that " + verb + " audio: " + candidates));
}

std::vector<std::string> JackHost::physicalSinks() const {
    std::vector<std::string> sinks;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    for (std::size_t i = 0; ports != nullptr && ports[i] != nullptr; ++i) sinks.push_back(ports[i]);
    jack_free(ports);
    return sinks;
}

// The plug-in is borrowed and must live until stop() has returned. Rate and block size are set
// while it is suspended, then it is resumed.
void JackHost::start(AEffect& plugin) {
    std::lock_guard<std::mutex> lock(configuration);
    effect = &plugin;
    announcedRate = jack_get_sample_rate(client);
    announcedPeriod = jack_get_buffer_size(client);
    currentRate.store(announcedRate);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(announcedRate));
    effect->dispatcher(effect, effSetBlockSize, 0, static_cast<VstIntPtr>(announcedPeriod), nullptr, 0.0f);
    // Needs `effect`, whose channel counts decide the layout, and must come before process() can
    // use the tables.
    makeScratch(announcedPeriod);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    resumed = true;
    // Set before activation, so that the first period already reaches the plug-in instead of being
    // answered with silence.
    pluginReady.store(true);
    // If this throws, `resumed` is set and `active` is not, so a later stop() suspends the plug-in
    // without deactivating the client.
    if (jack_activate(client) != 0) throw LiveFailure("the JACK server would not run the client \"" + clientName() + "\"");
    active = true;
}

void JackHost::connect(const std::string& source, const std::string& destination) {
    const int answer = jack_connect(client, source.c_str(), destination.c_str());
    // EEXIST means the two ports are already connected, which is the state asked for.
    if (answer != 0 && answer != EEXIST)
        throw LiveFailure("JACK would not connect " + source + " to " + destination);
}

std::vector<std::string> JackHost::connectionsOf(const std::string& port) const {
    std::vector<std::string> names;
    jack_port_t* found = jack_port_by_name(client, port.c_str());
    // An unknown port gives an empty list, just like one without connections; checkPort is the
    // call that tells them apart.
    if (found == nullptr) return names;
    const char** connected = jack_port_get_all_connections(client, found);
    for (std::size_t i = 0; connected != nullptr && connected[i] != nullptr; ++i) names.push_back(connected[i]);
    jack_free(connected);
    return names;
}

// May be called again or without a start(), as the destructor does: `active` and `resumed` guard
// the two steps that must not be repeated.
void JackHost::stop() {
    // Outside the lock: deactivating may wait for the server's notifications.
    if (active && !gone.load()) jack_deactivate(client);
    active = false;
    std::lock_guard<std::mutex> lock(configuration);
    // Cleared before the wait: a process call that begins later plays silence, and one already
    // past its check holds inProcess up until the plug-in has returned.
    pluginReady.store(false);
    waitWhile(inProcess);
    if (resumed) effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    resumed = false;
    effect = nullptr;
}

bool JackHost::serverGone(std::string& reason) const {
    // Pairs with the release store in shutdownCallback, so the whole reason is in place once the
    // flag is seen.
    if (!gone.load(std::memory_order_acquire)) return false;
    reason = goneReason;
    return true;
}

JackHostStatistics JackHost::statistics() const {
    // Each figure is loaded by itself, so a period that ends meanwhile may show in some of them
    // and not in others.
    JackHostStatistics figures;
    figures.periods = periods.load(std::memory_order_relaxed);
    figures.xruns = xruns.load(std::memory_order_relaxed);
    figures.longestNanoseconds = longestNanoseconds.load(std::memory_order_relaxed);
    figures.longestPeriodFrames = longestPeriod.load(std::memory_order_relaxed);
    figures.longestSampleRate = longestRate.load(std::memory_order_relaxed);
    figures.totalNanoseconds = totalNanoseconds.load(std::memory_order_relaxed);
    figures.framesProcessed = framesDone.load(std::memory_order_relaxed);
    figures.sampleRate = currentRate.load(std::memory_order_relaxed);
    return figures;
}

// The reading end of a ring with one reader and one writer, so a single thread may call it at a
// time. It does not wait: with 1024 samples there and 4096 asked for, it returns 1024.
std::size_t JackHost::takeHeard(float* samples, std::size_t count) {
    if (heard == nullptr) return 0;
    const std::size_t available = jack_ringbuffer_read_space(heard) / sizeof(float);
    const std::size_t taken = std::min(available, count);
    jack_ringbuffer_read(heard, reinterpret_cast<char*>(samples), taken * sizeof(float));
    return taken;
}

bool JackHost::heardStarted(std::uint32_t& firstFrame) const {
    // Pairs with the release store in process(), which comes after the frame number is stored.
    if (!heardBegun.load(std::memory_order_acquire)) return false;
    firstFrame = heardFirstFrame.load(std::memory_order_relaxed);
    return true;
}

int JackHost::processCallback(jack_nframes_t frames, void* self) { return static_cast<JackHost*>(self)->process(frames); }

int JackHost::process(jack_nframes_t frames) {
    const auto started = std::chrono::steady_clock::now();
    // Must come before pluginReady is read. In the other order stop() could clear pluginReady,
    // find inProcess down and go on while this call enters the plug-in.
    inProcess.store(true);
    const float* in = static_cast<const float*>(jack_port_get_buffer(input, frames));
    float* left = static_cast<float*>(jack_port_get_buffer(outputs[0], frames));
    float* right = static_cast<float*>(jack_port_get_buffer(outputs[1], frames));
    const std::size_t count = frames;
    // The plug-in was promised blocks of at most the announced period.
    if (!pluginReady.load() || frames > announcedPeriod) {
        // JACK does not clear output buffers, so silence has to be written.
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
        inProcess.store(false);
        return 0;
    }

    if (heard != nullptr && !heardOverflow.load(std::memory_order_relaxed)) {
        // A period goes in whole or not at all.
        if (jack_ringbuffer_write_space(heard) >= count * sizeof(float)) {
            if (!heardBegun.load(std::memory_order_relaxed)) {
                // The frame time at which this period began, hence that of the first sample kept.
                heardFirstFrame.store(jack_last_frame_time(client), std::memory_order_relaxed);
                heardBegun.store(true, std::memory_order_release);
            }
            jack_ringbuffer_write(heard, reinterpret_cast<const char*>(in), count * sizeof(float));
        } else {
            // A gap would misalign the rest: what was kept stays a whole stretch.
            heardOverflow.store(true, std::memory_order_release);
        }
    }
    if (settings.followTransport) {
        jack_position_t position;
        jack_transport_query(client, &position);
        // A transport without a usable tempo stores NaN, so the last tempo does not linger.
        const bool given = (position.valid & JackPositionBBT) != 0 && position.beats_per_minute > 0.0 &&
                           std::isfinite(position.beats_per_minute);
        tempo.store(given ? position.beats_per_minute : std::nan(""), std::memory_order_release);
    }

    // Either the outputs start as the dry input and the plug-in adds its echo to it, or they start
    // silent, collect the echo alone and are mixed with the input by the two gains afterwards.
    const bool pluginMixes = pluginAddsEchoToDry(settings.dryGain, settings.wetGain);
    if (pluginMixes) {
        std::copy(in, in + count, left);
        std::copy(in, in + count, right);
    } else {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
    }
    // The plug-in reads its input and adds into its outputs; channels beyond
    // the client's ports are silent scratch, cleared for every period.
    std::fill(scratch.begin(), scratch.end(), 0.0f);
    // Set for every period, because JACK may hand out other buffers each time; the further entries
    // keep pointing into scratch.
    inputTable[0] = const_cast<float*>(in);
    outputTable[0] = left;
    outputTable[1] = right;
    effect->process(effect, inputTable.data(), outputTable.data(), static_cast<std::int32_t>(frames));
    if (!pluginMixes) {
        mixDryAndWet(in, left, count, settings.dryGain, settings.wetGain);
        mixDryAndWet(in, right, count, settings.dryGain, settings.wetGain);
    }
    // Lowered once the plug-in and the tables are no longer touched; what follows uses atomics
    // alone.
    inProcess.store(false);

    const std::uint64_t took = nanosecondsSince(started);
    // A plain load and store suffice, as process() is the one writer of these figures.
    periods.store(periods.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    framesDone.store(framesDone.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
    totalNanoseconds.store(totalNanoseconds.load(std::memory_order_relaxed) + took, std::memory_order_relaxed);
    // Period and rate are kept with the longest time, as it means little without them: 128 frames
    // at 48000 Hz leave about 2.67 ms.
    if (took > longestNanoseconds.load(std::memory_order_relaxed)) {
        longestNanoseconds.store(took, std::memory_order_relaxed);
        longestPeriod.store(frames, std::memory_order_relaxed);
        longestRate.store(currentRate.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    return 0;
}

void JackHost::reconfigure(std::uint32_t rate, std::uint32_t frames) {
    std::lock_guard<std::mutex> lock(configuration);
    // Before start() the server's figures are read there; after stop() the
    // plug-in may be gone.
    if (effect == nullptr || !resumed) return;
    // Zero means unchanged, since each callback knows one of the two figures. A repeated value
    // causes no interruption.
    const bool newRate = rate != 0 && rate != announcedRate;
    const bool newPeriod = frames != 0 && frames != announcedPeriod;
    if (!newRate && !newPeriod) return;
    pluginReady.store(false);
    waitWhile(inProcess);
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    if (newRate) {
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        announcedRate = rate;
        currentRate.store(rate);
    }
    if (newPeriod) {
        effect->dispatcher(effect, effSetBlockSize, 0, static_cast<VstIntPtr>(frames), nullptr, 0.0f);
        makeScratch(frames);
        // An ordinary variable that process() reads only after it has seen pluginReady set, so it
        // may change while that is clear.
        announcedPeriod = frames;
    }
    // The plug-in takes a new rate when it is resumed.
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    pluginReady.store(true);
    changes.fetch_add(1, std::memory_order_acq_rel);
}

// With 2 inputs, 4 outputs and 256 frames, scratch holds (1 + 2) * 256 = 768 floats: input 1 at 0,
// output 2 at 256, output 3 at 512. It allocates, so it runs while process() keeps away.
void JackHost::makeScratch(jack_nframes_t frames) {
    const std::size_t inputsBeyond = effect->numInputs > 1 ? static_cast<std::size_t>(effect->numInputs - 1) : 0;
    const std::size_t outputsBeyond = effect->numOutputs > 2 ? static_cast<std::size_t>(effect->numOutputs - 2) : 0;
    scratch.assign((inputsBeyond + outputsBeyond) * frames, 0.0f);
    // At least one input and two output entries, because process() fills those whatever the
    // plug-in's counts are.
    inputTable.assign(std::max(1, effect->numInputs), nullptr);
    outputTable.assign(std::max(2, effect->numOutputs), nullptr);
    // Taken after the assign, which may have moved the storage.
    float* next = scratch.data();
    for (std::size_t i = 1; i < inputTable.size(); ++i, next += frames) inputTable[i] = next;
    for (std::size_t i = 2; i < outputTable.size(); ++i, next += frames) outputTable[i] = next;
}

int JackHost::bufferSizeCallback(jack_nframes_t frames, void* self) {
    static_cast<JackHost*>(self)->reconfigure(0, frames);
    return 0;
}

int JackHost::sampleRateCallback(jack_nframes_t rate, void* self) {
    static_cast<JackHost*>(self)->reconfigure(rate, 0);
    return 0;
}

int JackHost::xrunCallback(void* self) {
    static_cast<JackHost*>(self)->xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// As a signal handler: copies the reason and sets a flag, nothing more.
void JackHost::shutdownCallback(jack_status_t, const char* reason, void* self) {
    JackHost& host = *static_cast<JackHost*>(self);
    // Process calls from here on answer with silence.
    host.pluginReady.store(false);
    std::size_t i = 0;
    // A longer reason is cut to leave room for the terminator; a null one becomes an empty string.
    for (; reason != nullptr && reason[i] != '\0' && i + 1 < sizeof host.goneReason; ++i) host.goneReason[i] = reason[i];
    host.goneReason[i] = '\0';
    host.gone.store(true, std::memory_order_release);
}

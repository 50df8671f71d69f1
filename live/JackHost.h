// A JACK client that runs one plug-in record between a JACK input port and two
// output ports, in JACK's process callback. The rate and the period are the
// server's: the plug-in is told them and resumed before the client runs, and
// suspended, told again and resumed whenever the server changes them.
//
// The process callback allocates nothing, takes no lock and does no I/O: it
// reads and writes atomics, JACK's port buffers and JACK's lock-free ring.
// Everything else (the callbacks for the rate, the period, xruns and the
// server's going away, and every call of this class) runs on other threads.
#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/AEffect.h"

// A JACK failure to report to the person at the shell: one line, saying what to do.
class LiveFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JackHostOptions {
    std::string clientName = "pulsetrail";
    // Levels of the dry input and of the echo in the outputs (base/DryWetMix.h).
    float dryGain = 1.0f;
    float wetGain = 1.0f;
    // Read the tempo of JACK's transport in every period (transportTempo).
    bool followTransport = false;
    // Keep what the input port held, period by period, for takeHeard.
    bool keepHeard = false;
};

// What the process callback counted, read at any time.
struct JackHostStatistics {
    std::uint64_t periods = 0;
    std::uint64_t xruns = 0;
    std::uint64_t longestNanoseconds = 0;  // the longest process callback
    std::uint32_t longestPeriodFrames = 0;  // the period it ran in
    std::uint32_t longestSampleRate = 0;
    std::uint64_t totalNanoseconds = 0;
    std::uint64_t framesProcessed = 0;
    std::uint32_t sampleRate = 0;  // the last the plug-in was told
};

class JackHost {
public:
    // Opens a client on the server JACK_DEFAULT_SERVER names (else the default
    // one), never starting a server, and registers its ports "in", "out_left"
    // and "out_right". Throws LiveFailure when no server runs or it refuses.
    explicit JackHost(const JackHostOptions& options);
    ~JackHost();
    JackHost(const JackHost&) = delete;
    JackHost& operator=(const JackHost&) = delete;

    std::string clientName() const;
    static std::string serverName();
    std::uint32_t sampleRate() const;
    std::uint32_t period() const;

    // The full names of the client's ports: "pulsetrail:in", ...
    std::string inputPort() const;
    std::string outputPort(int side) const;  // 0 left, 1 right

    // Throws LiveFailure naming the ports that would do when `port` does not
    // exist or does not give (or take) audio.
    void checkSource(const std::string& port) const;
    void checkSink(const std::string& port) const;
    // The ports of the sound card that take audio (system:playback_1, ...).
    std::vector<std::string> physicalSinks() const;

    // Announces the server's rate and period to the plug-in, resumes it and
    // activates the client; the plug-in must stay alive until stop().
    void start(AEffect& effect);
    // Throws LiveFailure when JACK refuses the connection.
    void connect(const std::string& source, const std::string& destination);
    // What a port of this client is connected to now.
    std::vector<std::string> connectionsOf(const std::string& port) const;

    // Deactivates the client and suspends the plug-in; the client is closed
    // with the object. Safe to call twice, and after the server went away.
    void stop();

    // Set once the server has shut the client down; `reason` then says why.
    bool serverGone(std::string& reason) const;
    // Changes of the rate or the period since start(), for the person at the shell.
    std::uint32_t configurationChanges() const { return changes.load(std::memory_order_acquire); }

    JackHostStatistics statistics() const;

    // The beats per minute the transport's timebase master gives in the
    // latest period; not a number while none gives one. Only with followTransport.
    double transportTempo() const { return tempo.load(std::memory_order_acquire); }

    // Takes up to `count` samples of what the input heard since the last call
    // (with keepHeard); answers how many.
    std::size_t takeHeard(float* samples, std::size_t count);
    // False once the ring ran full: what was kept ends there, without a gap.
    bool heardComplete() const { return !heardOverflow.load(std::memory_order_acquire); }
    // Once the first period was kept: the JACK frame time it began at.
    bool heardStarted(std::uint32_t& firstFrame) const;

private:
    static int processCallback(jack_nframes_t frames, void* self);
    static int bufferSizeCallback(jack_nframes_t frames, void* self);
    static int sampleRateCallback(jack_nframes_t rate, void* self);
    static int xrunCallback(void* self);
    static void shutdownCallback(jack_status_t code, const char* reason, void* self);

    int process(jack_nframes_t frames);
    // `direction`: JackPortIsOutput for a port that gives audio, JackPortIsInput for one that takes it.
    void checkPort(const std::string& port, unsigned long direction) const;
    // A new rate or period (0: unchanged): stops the process callback from
    // calling the plug-in, waits for a call under way to finish, and tells the
    // plug-in between a suspend and a resume.
    void reconfigure(std::uint32_t rate, std::uint32_t frames);
    void makeScratch(jack_nframes_t frames);

    JackHostOptions settings;
    // Held by the changes of rate and period and by the stop; never by the
    // process callback.
    std::mutex configuration;
    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    jack_port_t* outputs[2] = {nullptr, nullptr};
    AEffect* effect = nullptr;
    bool active = false;
    bool resumed = false;

    // The handshake between the process callback and a change of rate or
    // period: the callback marks itself busy, then looks whether it may call
    // the plug-in; a change forbids it, then waits while it is busy.
    std::atomic<bool> pluginReady{false};
    std::atomic<bool> inProcess{false};

    // What the plug-in was told, and what the process callback uses.
    std::uint32_t announcedRate = 0;
    std::uint32_t announcedPeriod = 0;
    std::atomic<std::uint32_t> currentRate{0};
    std::atomic<std::uint32_t> changes{0};

    // Buffers for a plug-in with more channels than the client's ports, made
    // while the callback is held off; the pointer tables the callback hands over.
    std::vector<float> scratch;
    std::vector<float*> inputTable;
    std::vector<float*> outputTable;

    // Counted by the process callback alone (one writer).
    std::atomic<std::uint64_t> periods{0};
    std::atomic<std::uint64_t> framesDone{0};
    std::atomic<std::uint64_t> totalNanoseconds{0};
    std::atomic<std::uint64_t> longestNanoseconds{0};
    std::atomic<std::uint32_t> longestPeriod{0};
    std::atomic<std::uint32_t> longestRate{0};
    std::atomic<std::uint64_t> xruns{0};

    std::atomic<double> tempo;

    jack_ringbuffer_t* heard = nullptr;
    std::atomic<bool> heardOverflow{false};
    std::atomic<bool> heardBegun{false};
    std::atomic<std::uint32_t> heardFirstFrame{0};

    std::atomic<bool> gone{false};
    // Written by the shutdown callback before `gone` is set; read after.
    char goneReason[256] = {};
};

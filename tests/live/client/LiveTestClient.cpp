// A JACK test client for `pulsetrail live` (scripts/stages/72-live.sh).
//
//   live_test_client play --play IN.wav --into PORT --from LEFT RIGHT
//                         --record OUT.wav --seconds S [--tempo BPM] [--lead S]
//     Two clients: "pt-player-PID" plays IN.wav (mono, float) into PORT once,
//     and "pt-recorder-PID" records LEFT and RIGHT for S seconds into OUT.wav
//     (float); PID is this process's, since JACK keeps a client's socket by its
//     name alone, and runs on other servers may have clients of their own.
//     Both start in the first period after the connections stand and --lead
//     seconds have passed; the recording's first JACK frame time is printed
//     ("recorded N frames from frame F"), so that it can be lined up with what
//     another client kept. With --tempo the player is the transport's timebase
//     master at BPM and rolls the transport. Two clients, not one, so that the
//     graph runs player, live host, recorder in one period, with no loop.
//   live_test_client period [FRAMES]
//     Prints the server's period, or sets it to FRAMES (as jack_bufsize does,
//     but as a client of a name no other run has).
//   live_test_client close-window TITLE
//     Asks the X11 window titled TITLE to close, as a window manager does
//     (WM_DELETE_WINDOW); waits up to 10 s for it to appear.
#include <X11/Xlib.h>
#include <jack/jack.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/X11Windows.h"

namespace {

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "live_test_client: %s\n", text.c_str());
    std::exit(1);
}

struct Player {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<float> sound;
    std::size_t position = 0;
    double tempo = 0.0;
};

struct Recorder {
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    std::vector<float> left, right;
    std::size_t position = 0;
    std::atomic<bool> begun{false};
    std::atomic<bool> done{false};
    std::uint32_t firstFrame = 0;
};

std::atomic<bool> go{false};
std::atomic<int> xruns{0};

int playPeriod(jack_nframes_t frames, void* data) {
    Player& player = *static_cast<Player*>(data);
    float* out = static_cast<float*>(jack_port_get_buffer(player.port, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
        const bool playing = go.load() && player.position < player.sound.size();
        out[i] = playing ? player.sound[player.position++] : 0.0f;
    }
    return 0;
}

int recordPeriod(jack_nframes_t frames, void* data) {
    Recorder& recorder = *static_cast<Recorder*>(data);
    if (!go.load() || recorder.done.load()) return 0;
    const float* in[2] = {static_cast<const float*>(jack_port_get_buffer(recorder.ports[0], frames)),
                          static_cast<const float*>(jack_port_get_buffer(recorder.ports[1], frames))};
    if (!recorder.begun.load()) {
        recorder.firstFrame = jack_last_frame_time(recorder.client);
        recorder.begun.store(true);
    }
    for (jack_nframes_t i = 0; i < frames && recorder.position < recorder.left.size(); ++i, ++recorder.position) {
        recorder.left[recorder.position] = in[0][i];
        recorder.right[recorder.position] = in[1][i];
    }
    if (recorder.position == recorder.left.size()) recorder.done.store(true);
    return 0;
}

int countXrun(void*) {
    xruns.fetch_add(1);
    return 0;
}

// The bar, beat and tick of the rolling transport at a steady tempo in 4/4.
void timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* data) {
    const Player& player = *static_cast<Player*>(data);
    const double ticksPerBeat = 1920.0;
    const double beats = static_cast<double>(position->frame) / position->frame_rate * player.tempo / 60.0;
    position->valid = static_cast<jack_position_bits_t>(position->valid | JackPositionBBT);
    position->beats_per_bar = 4.0f;
    position->beat_type = 4.0f;
    position->ticks_per_beat = ticksPerBeat;
    position->beats_per_minute = player.tempo;
    const long wholeBeats = static_cast<long>(std::floor(beats));
    position->bar = static_cast<int32_t>(wholeBeats / 4 + 1);
    position->beat = static_cast<int32_t>(wholeBeats % 4 + 1);
    position->tick = static_cast<int32_t>((beats - static_cast<double>(wholeBeats)) * ticksPerBeat);
    position->bar_start_tick = static_cast<double>(position->bar - 1) * 4.0 * ticksPerBeat;
}

jack_client_t* openClient(const char* name) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (client == nullptr) fail(std::string("cannot open the JACK client ") + name + " (is the server running?)");
    return client;
}

std::vector<float> readMono(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) fail("cannot read " + path);
    if (info.channels != 1) fail(path + " is not mono");
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

void writeStereo(const std::string& path, const Recorder& recorder, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) fail("cannot write " + path);
    std::vector<float> frames;
    for (std::size_t i = 0; i < recorder.position; ++i) {
        frames.push_back(recorder.left[i]);
        frames.push_back(recorder.right[i]);
    }
    sf_writef_float(file, frames.data(), static_cast<sf_count_t>(recorder.position));
    sf_close(file);
}

int play(int argc, char** argv) {
    std::string input, into, left, right, output;
    double seconds = 0.0, lead = 0.2;
    Player player;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) fail(option + " needs a value");
            return argv[++i];
        };
        if (option == "--play") input = next();
        else if (option == "--into") into = next();
        else if (option == "--from") left = next(), right = next();
        else if (option == "--record") output = next();
        else if (option == "--seconds") seconds = std::atof(next().c_str());
        else if (option == "--tempo") player.tempo = std::atof(next().c_str());
        else if (option == "--lead") lead = std::atof(next().c_str());
        else fail("unknown option " + option);
    }
    if (input.empty() || into.empty() || left.empty() || output.empty() || seconds <= 0.0)
        fail("play needs --play, --into, --from, --record and --seconds");
    player.sound = readMono(input);

    Recorder recorder;
    const std::string suffix = "-" + std::to_string(getpid());
    player.client = openClient(("pt-player" + suffix).c_str());
    recorder.client = openClient(("pt-recorder" + suffix).c_str());
    const int rate = static_cast<int>(jack_get_sample_rate(player.client));
    recorder.left.assign(static_cast<std::size_t>(seconds * rate), 0.0f);
    recorder.right.assign(recorder.left.size(), 0.0f);
    player.port = jack_port_register(player.client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    recorder.ports[0] = jack_port_register(recorder.client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    recorder.ports[1] = jack_port_register(recorder.client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (player.port == nullptr || recorder.ports[0] == nullptr || recorder.ports[1] == nullptr)
        fail("cannot register the ports");
    jack_set_process_callback(player.client, playPeriod, &player);
    jack_set_process_callback(recorder.client, recordPeriod, &recorder);
    jack_set_xrun_callback(recorder.client, countXrun, nullptr);
    if (jack_activate(player.client) != 0 || jack_activate(recorder.client) != 0) fail("cannot activate");
    if (player.tempo > 0.0) {
        if (jack_set_timebase_callback(player.client, 0, timebase, &player) != 0) fail("cannot be timebase master");
        jack_transport_start(player.client);
    }
    if (jack_connect(player.client, jack_port_name(player.port), into.c_str()) != 0) fail("cannot connect to " + into);
    if (jack_connect(recorder.client, left.c_str(), jack_port_name(recorder.ports[0])) != 0 ||
        jack_connect(recorder.client, right.c_str(), jack_port_name(recorder.ports[1])) != 0)
        fail("cannot connect " + left + " and " + right);
    std::this_thread::sleep_for(std::chrono::duration<double>(lead));
    go.store(true);

    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 20.0);
    while (!recorder.done.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (player.tempo > 0.0) jack_transport_stop(player.client);
    jack_deactivate(recorder.client);
    jack_deactivate(player.client);
    jack_client_close(recorder.client);
    jack_client_close(player.client);
    if (!recorder.done.load()) fail("the recording did not finish in time");
    writeStereo(output, recorder, rate);
    std::printf("recorded %zu frames from frame %u, %d xruns\n", recorder.position, recorder.firstFrame, xruns.load());
    return 0;
}

int period(int argc, char** argv) {
    if (argc > 3) fail("period takes at most the frames");
    jack_client_t* client = openClient(("pt-period-" + std::to_string(getpid())).c_str());
    int answer = 0;
    if (argc == 3) {
        const long frames = std::atol(argv[2]);
        if (frames <= 0 || jack_set_buffer_size(client, static_cast<jack_nframes_t>(frames)) != 0) {
            std::fprintf(stderr, "live_test_client: the server would not take a period of %s frames\n", argv[2]);
            answer = 1;
        }
    } else {
        std::printf("%u\n", jack_get_buffer_size(client));
    }
    jack_client_close(client);
    return answer;
}

int closeWindow(int argc, char** argv) {
    if (argc != 3) fail("close-window needs the window's title");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) fail("cannot open the display");
    unsigned long window = 0;
    for (int i = 0; i < 500 && window == 0; ++i) {
        window = topLevelTitled(display, argv[2], false);
        if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window == 0) fail(std::string("no window titled ") + argv[2]);
    askWindowToClose(display, window);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "play") == 0) return play(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "period") == 0) return period(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "close-window") == 0) return closeWindow(argc, argv);
    fail("usage: live_test_client play ... | period [FRAMES] | close-window TITLE");
}

// The live host's process callback on a JACK server of the live stage's
// (scripts/stages/72-live.sh, which runs this program; ctest does not, having
// no server): with the tempo read from the transport and what the input hears
// kept, it allocates nothing while taps play, and the plug-in is never
// processed while suspended, nor with a block longer than it was told, nor
// told anything while it runs, also while the period changes under it.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "host/Entry.h"
#include "live/JackHost.h"
#include "parameters/Parameters.h"
#include "tests/reliability/AllocationCounter.h"
#include "tests/support/EffectHarness.h"

namespace {

// A record in front of the plug-in's, which watches how the live host calls it.
struct Watch {
    AEffect* plugin = nullptr;
    std::atomic<std::int32_t> block{0};
    std::atomic<bool> resumed{false};
    std::atomic<long> outOfTurn{0};
    std::atomic<long> periods{0};
    // What the process thread allocated since its first call into the plug-in.
    std::atomic<long> allocations{0};
    std::atomic<float> peak{0.0f};
};
Watch watch;
// Opened on the process thread, the only one that calls watchedProcess.
allocationcount::Scope* processScope = nullptr;

VstIntPtr PULSETRAIL_CALLBACK watchedDispatch(AEffect*, std::int32_t opcode, std::int32_t index, VstIntPtr value,
                                              void* pointer, float option) {
    if ((opcode == effSetBlockSize || opcode == effSetSampleRate) && watch.resumed.load()) ++watch.outOfTurn;
    if (opcode == effSetBlockSize) watch.block.store(static_cast<std::int32_t>(value));
    if (opcode == effMainsChanged) watch.resumed.store(value != 0);
    return watch.plugin->dispatcher(watch.plugin, opcode, index, value, pointer, option);
}

void PULSETRAIL_CALLBACK watchedProcess(AEffect*, float** inputs, float** outputs, std::int32_t frames) {
    // Counting starts at the first call; the scope's own allocation comes
    // before it. It lives as long as the thread (and the program keeps it).
    if (processScope == nullptr) processScope = new allocationcount::Scope;
    if (!watch.resumed.load() || frames > watch.block.load()) ++watch.outOfTurn;
    watch.plugin->process(watch.plugin, inputs, outputs, frames);
    float peak = watch.peak.load(std::memory_order_relaxed);
    for (std::int32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(outputs[0][i]));
    watch.peak.store(peak, std::memory_order_relaxed);
    watch.periods.fetch_add(1);
    watch.allocations.store(processScope->calls());
}

void PULSETRAIL_CALLBACK watchedSet(AEffect*, std::int32_t index, float value) {
    watch.plugin->setParameter(watch.plugin, index, value);
}
float PULSETRAIL_CALLBACK watchedGet(AEffect*, std::int32_t index) {
    return watch.plugin->getParameter(watch.plugin, index);
}

// A client of the test's own that plays a loud burst every half second into the live input.
struct Player {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::uint64_t frame = 0;
    std::uint32_t rate = 48000;
    static int play(jack_nframes_t frames, void* self) {
        Player& player = *static_cast<Player*>(self);
        float* out = static_cast<float*>(jack_port_get_buffer(player.port, frames));
        for (jack_nframes_t i = 0; i < frames; ++i, ++player.frame) {
            const std::uint64_t at = player.frame % (player.rate / 2);
            out[i] = at < player.rate / 20 ? ((player.frame * 2654435761u >> 7) & 1 ? 0.8f : -0.8f) : 0.0f;
        }
        return 0;
    }
};

void waitForPeriods(long more) {
    const long until = watch.periods.load() + more;
    for (int i = 0; i < 1000 && watch.periods.load() < until; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(LiveHost, ProcessesWithoutAllocatingAndTellsThePluginOnlyWhileItIsSuspended) {
    EffectHarness effect(pulsetrailMain);
    ASSERT_NE(effect.effect(), nullptr);
    for (std::int32_t step = 0; step < kStepCount; ++step) effect.set(kParamStepOn + step, 1.0f);
    effect.set(kParamSensitivity, 0.0f);
    effect.set(kParamSampleTime, 0.0f);
    watch.plugin = effect.effect();
    AEffect record = *effect.effect();
    record.dispatcher = watchedDispatch;
    record.process = watchedProcess;
    record.setParameter = watchedSet;
    record.getParameter = watchedGet;

    JackHostOptions options;
    // JACK keeps a client's socket by its name alone, whatever the server.
    const std::string suffix = "-" + std::to_string(getpid());
    options.clientName = "pt-live-host" + suffix;
    options.followTransport = true;
    options.keepHeard = true;
    options.dryGain = 0.5f;  // the host mixes the dry signal in, not the plug-in
    JackHost host(options);
    const std::uint32_t period = host.period();
    host.start(record);

    Player player;
    jack_status_t status{};
    player.client = jack_client_open(("pt-live-host-player" + suffix).c_str(), JackNoStartServer, &status);
    ASSERT_NE(player.client, nullptr);
    player.rate = jack_get_sample_rate(player.client);
    player.port = jack_port_register(player.client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(player.client, Player::play, &player);
    ASSERT_EQ(jack_activate(player.client), 0);
    ASSERT_EQ(jack_connect(player.client, jack_port_name(player.port), host.inputPort().c_str()), 0);

    std::vector<float> heard(1 << 16);
    auto drain = [&]() {
        while (host.takeHeard(heard.data(), heard.size()) > 0) {
        }
    };
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        drain();
    }
    EXPECT_GT(watch.periods.load(), 100);
    EXPECT_GT(watch.peak.load(), 0.01f) << "no tap played, so the periods proved little";

    // Periods of every size while it runs, then the one it had.
    for (jack_nframes_t frames : {128u, 512u, 64u, 1024u, period}) {
        ASSERT_EQ(jack_set_buffer_size(player.client, frames), 0) << frames;
        waitForPeriods(20);
        drain();
        EXPECT_EQ(host.period(), frames);
        EXPECT_EQ(watch.block.load(), static_cast<std::int32_t>(frames));
    }
    EXPECT_EQ(host.configurationChanges(), 5u);
    waitForPeriods(50);

    jack_deactivate(player.client);
    jack_client_close(player.client);
    host.stop();
    EXPECT_FALSE(watch.resumed.load()) << "stop suspends the plug-in";
    EXPECT_EQ(watch.outOfTurn.load(), 0) << "processed while suspended or past its block, or told while running";
    EXPECT_TRUE(host.heardComplete());
    const JackHostStatistics figures = host.statistics();
    EXPECT_EQ(static_cast<long>(figures.periods), watch.periods.load());
    EXPECT_GT(figures.longestNanoseconds, 0u);
    if (allocationcount::available()) {
        EXPECT_EQ(watch.allocations.load(), 0) << "the process thread allocated";
    }
}

}  // namespace

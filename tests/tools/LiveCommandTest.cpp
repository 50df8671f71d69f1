// pulsetrail live before anything runs: without a JACK server, and with a bad
// command line (scripts/stages/72-live.sh runs it on real servers); and the
// tempo --sync writes from the transport's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"
#include "tools/TransportTempo.h"

namespace {

// A server name no server runs by.
std::string noServer() { return "JACK_DEFAULT_SERVER=pulsetrail-test-none-" + std::to_string(getpid()); }

// What the tool printed, without what libdb prints of itself when JACK's
// metadata database (/dev/shm/jack_db-UID) was made by a JACK program of the
// other architecture (a 32-bit one, such as LMMS's): "BDB1539 Build signature
// doesn't match environment", "Cannot open DB environment: ...".
std::string withoutLibdb(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.rfind("BDB", 0) != 0 && line.rfind("Cannot open DB environment", 0) != 0) kept += line;
        start = end;
    }
    return kept;
}

TEST(LiveCommand, WithoutAServerSaysSoInOneLineAndNeverStartsOne) {
    const ToolResult result = runProgram(PULSETRAIL_TOOL_PATH, {"live", "--no-editor", "--plugin", PULSETRAIL_PLUGIN_PATH},
                                         "", {noServer(), "DISPLAY"});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    const std::string err = withoutLibdb(result.err);
    EXPECT_EQ(err.rfind("pulsetrail: live: no JACK server is running by the name \"pulsetrail-test-none-", 0),
              0u)
        << err;
    EXPECT_NE(err.find("start one first, e.g. jackd -d alsa"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line, and none of libjack's: " << err;
    EXPECT_EQ(result.out, "");
}

TEST(LiveCommand, ABadCommandLineIsAUsageFailureBeforeTheServerIsAsked) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--connect-out", "system:playback_1"}, "--connect-out needs two ports, L and R"},
        {{"--connect-out", "system:playback_1", "--sync"}, "--connect-out needs two ports, L and R"},
        {{"drums.wav"}, "takes no file names; \"drums.wav\" is one"},
        {{"--loud"}, "unknown option --loud"},
        {{"--name", ""}, "--name needs a client name"},
        {{"--dry", "30"}, "--dry 30: valid: -120..24"},
        {{"--set", "tempo=300"}, "50..250"},
        {{"--program", "8"}, "0..7"},
    };
    for (const Case& one : cases) {
        std::vector<std::string> arguments{"live", "--plugin", PULSETRAIL_PLUGIN_PATH};
        arguments.insert(arguments.end(), one.arguments.begin(), one.arguments.end());
        SCOPED_TRACE(arguments.back());
        const ToolResult result = runProgram(PULSETRAIL_TOOL_PATH, arguments, "", {noServer()});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(one.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
}

TEST(LiveTransportTempo, IsClampedAndTakenToTheTenthTheTempoSettingPlays) {
    EXPECT_EQ(syncedTempo(96.0), 96.0f);
    EXPECT_EQ(syncedTempo(96.04), 96.0f);
    EXPECT_EQ(syncedTempo(96.06), syncedTempo(96.1));
    EXPECT_EQ(syncedTempo(123.456), syncedTempo(123.5));
    EXPECT_EQ(syncedTempo(12.0), 50.0f);
    EXPECT_EQ(syncedTempo(50.0), 50.0f);
    EXPECT_EQ(syncedTempo(250.0), 250.0f);
    EXPECT_EQ(syncedTempo(999.0), 250.0f);
    for (double none : {0.0, -120.0, static_cast<double>(NAN), static_cast<double>(INFINITY)})
        EXPECT_TRUE(std::isnan(syncedTempo(none))) << none;
    // Every tenth is written as the value the plug-in reads back, so a tempo
    // that stays the same is never written again.
    for (int tenths = 500; tenths <= 2500; ++tenths) {
        const float tempo = syncedTempo(tenths / 10.0);
        EXPECT_EQ(syncedTempo(tempo), tempo) << tenths;
        EXPECT_NEAR(tempo, tenths / 10.0, 1e-4) << tenths;
    }
}

}  // namespace

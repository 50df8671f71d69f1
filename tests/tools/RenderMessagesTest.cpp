// What a render tells the person: the settings it used, the onsets it fired,
// and a warning with the reason and the remedy when the result holds no echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

// Bursts of 128 samples at `level`, each at the start of a 512-sample block,
// one a second; `opposed` puts the right channel in opposite phase, so that
// the two channels mixed down cancel.
Sound burstsFile(float level, int bursts, int channels, bool opposed) {
    Sound sound;
    sound.sampleRate = 44100;
    sound.channels = channels;
    const long frames = (bursts + 1) * 44032L;
    sound.samples.assign(static_cast<std::size_t>(frames * channels), 0.0f);
    for (int b = 0; b < bursts; ++b) {
        long start = 10 * 512 + b * 44032L;
        for (long i = 0; i < 128; ++i)
            for (int c = 0; c < channels; ++c)
                sound.samples[static_cast<std::size_t>((start + i) * channels + c)] =
                    opposed && c == 1 ? -level : level;
    }
    return sound;
}

struct MessageCase {
    const char* what;
    float level;
    int channels;
    bool opposed;
    std::vector<std::string> options;
    const char* summary;  // part of the summary on stdout; "" when none is printed
    const char* warning;  // part of the warning on stderr; "" when none is wanted
};

const std::string kSteps = "steps=.x..............";

const MessageCase kMessageCases[] = {
    {"every program starts with every step off",
     0.5f,
     1,
     false,
     {},
     "3 onsets",
     "no step is on, so the render holds no echo"},
    // Program 0 captures 1.5 s, which hides the burst a second later.
    {"loud bursts, a step on", 0.5f, 1, false, {"--set", kSteps}, "2 onsets", ""},
    {"short captures hide none", 0.5f, 1, false, {"--set", kSteps, "--set", "sample-time=0.1"}, "3 onsets", ""},
    {"one burst", 0.5f, 1, false, {"--set", kSteps, "--tail", "0"}, "3 onsets", ""},
    {"bursts under the threshold",
     0.2f,
     1,
     false,
     {"--set", kSteps},
     "0 onsets",
     "no onset fired: the loudest input block of 512 samples judged sums to 25.6, under the onset threshold of 36.0"},
    {"a higher sensitivity fires on fewer blocks",
     0.5f,
     1,
     false,
     {"--set", kSteps, "--set", "sensitivity=0.1"},
     "0 onsets",
     "lower the sensitivity"},
    {"short blocks sum less", 0.5f, 1, false, {"--set", kSteps, "--block", "64"}, "0 onsets", "use a longer --block"},
    {"a block too short for any threshold",
     0.5f,
     1,
     false,
     {"--set", kSteps, "--block", "20"},
     "0 onsets",
     "a block of 20 samples sums to at most 20, so it can never reach even the lowest threshold (28, at "
     "sensitivity 0); use --block 28 or more"},
    {"a block too short for this threshold",
     0.9f,
     1,
     false,
     {"--set", kSteps, "--block", "100", "--set", "sensitivity=50%"},
     "0 onsets",
     "a block of 100 samples sums to at most 100, under this threshold: lower the sensitivity (to at most 17%)"},
    {"at sensitivity 0, raise the level",
     0.05f,
     1,
     false,
     {"--set", kSteps, "--set", "sensitivity=0"},
     "0 onsets",
     "threshold of 28.0; raise the input with --gain 13 (it brings the loudest block to the threshold)"},
    {"the gain it suggests makes it fire",
     0.05f,
     1,
     false,
     {"--set", kSteps, "--set", "sensitivity=0", "--gain", "13"},
     "2 onsets",
     ""},
    {"channels that cancel in the mix",
     0.5f,
     2,
     true,
     {"--set", kSteps},
     "0 onsets",
     "pick one channel with --input-channel (the mix averages 2 channels)"},
    {"one channel of them fires", 0.5f, 2, true, {"--set", kSteps, "--input-channel", "2"}, "2 onsets", ""},
    {"quiet says nothing", 0.2f, 1, false, {"--set", kSteps, "--quiet"}, "", ""},
};

TEST(ToolMessages, TheSummaryCountsOnsetsAndASilentRenderSaysWhy) {
    for (const MessageCase& messageCase : kMessageCases) {
        SCOPED_TRACE(messageCase.what);
        ScratchFolder folder;
        int bursts = std::string(messageCase.what) == "one burst" ? 1 : 3;
        writeSound(folder.file("in.wav"),
                   burstsFile(messageCase.level, bursts, messageCase.channels, messageCase.opposed));
        std::vector<std::string> arguments{"render", folder.file("in.wav"), folder.file("out.wav"), "--plugin",
                                           PULSETRAIL_PLUGIN_PATH};
        arguments.insert(arguments.end(), messageCase.options.begin(), messageCase.options.end());
        ToolResult result = runTool(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::string summary =
            bursts == 1 && std::string(messageCase.summary) == "3 onsets" ? "1 onset," : messageCase.summary;
        if (summary.empty()) {
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_NE(result.out.find(summary), std::string::npos) << result.out;
            // The settings come first, as the plug-in holds them.
            EXPECT_EQ(result.out.rfind("pulsetrail: render: program 0 \"", 0), 0u) << result.out;
            EXPECT_NE(result.out.find("tempo 120.0 BPM, steps "), std::string::npos) << result.out;
        }
        if (*messageCase.warning == '\0') {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.err.rfind("pulsetrail: warning: ", 0), 0u) << result.err;
            EXPECT_NE(result.err.find(messageCase.warning), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        }
    }
}

// The plug-in's detector judges no block before its sixth: the silent blocks
// fed first let a hit on the input's first sample fire; without them it is missed.
TEST(ToolMessages, AHitOnTheFirstSampleFiresUnlessThePrerollIsOff) {
    ScratchFolder folder;
    Sound hit = monoSound(44100, 2 * 44100);
    for (long i = 0; i < 512; ++i) hit.samples[static_cast<std::size_t>(i)] = 0.5f;
    writeSound(folder.file("in.wav"), hit);
    for (bool preroll : {true, false}) {
        std::vector<std::string> arguments{"render",
                                           folder.file("in.wav"),
                                           folder.file("out.wav"),
                                           "--plugin",
                                           PULSETRAIL_PLUGIN_PATH,
                                           "--wet-only",
                                           "--set",
                                           kSteps,
                                           "--set",
                                           "sample-time=0.1"};
        if (!preroll) arguments.push_back("--no-preroll");
        ToolResult result = runTool(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(preroll ? ", 1 onset," : ", 0 onsets,"), std::string::npos) << result.out;
        // The echo of step 2 a sixteenth after the hit, on the same samples as in a longer file.
        std::vector<long> edges = risingEdges(readSound(folder.file("out.wav")), 0, 0.1f, 1000);
        EXPECT_EQ(edges, preroll ? std::vector<long>{5512} : std::vector<long>{}) << testing::PrintToString(edges);
    }
}

TEST(ToolMessages, TheOnsetCountIsTheNumberOfRunsOfTapsInTheOutput) {
    ScratchFolder folder;
    writeSound(folder.file("in.wav"), burstsFile(0.5f, 4, 1, false));
    ToolResult result =
        runTool({"render", folder.file("in.wav"), folder.file("out.wav"), "--plugin", PULSETRAIL_PLUGIN_PATH,
                 "--wet-only", "--set", kSteps, "--set", "feedback=0", "--set", "sample-time=0.1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(", 4 onsets,"), std::string::npos) << result.out;
    EXPECT_EQ(risingEdges(readSound(folder.file("out.wav")), 0, 0.1f, 1000).size(), 4u);
}

}  // namespace

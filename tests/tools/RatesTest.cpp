// Input at any rate the plug-in runs at is rendered at that rate, unconverted:
// every step lands on its sixteenth in the file's own samples. Rates the
// plug-in cannot run at are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

TEST(ToolRates, EveryStepLandsOnItsSixteenthAtEveryRate) {
    // Block 147 of 512 samples: the burst starts the onset block.
    const long onset = 147 * 512;
    for (int rate : {8000, 22050, 32000, 48000, 88200, 96000, 192000}) {
        SCOPED_TRACE(rate);
        ScratchFolder folder;
        const long frames = onset + 2L * rate;  // a bar after the onset block
        Sound click = monoSound(rate, frames);
        for (long i = 0; i < 128; ++i) click.samples[static_cast<std::size_t>(onset + i)] = 0.5f;
        writeSound(folder.file("click.wav"), click);
        ToolResult result = runTool({"render", folder.file("click.wav"), folder.file("out.wav"), "--plugin",
                                     PULSETRAIL_PLUGIN_PATH, "--wet-only", "--set", "steps=.xxxxxxxxxxxxxxx", "--set",
                                     "feedback=0", "--set", "sample-time=0.1", "--tail", "0"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(", 1 onset,"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(" at " + std::to_string(rate) + " Hz)"), std::string::npos) << result.out;
        Sound out = readSound(folder.file("out.wav"));
        EXPECT_EQ(out.sampleRate, rate);
        EXPECT_EQ(out.frames(), frames);
        // At 120 BPM a sixteenth is an eighth of a second.
        std::vector<long> expected;
        for (int j = 1; j <= 15; ++j) expected.push_back(onset + static_cast<long>(std::floor(j * rate / 8.0)));
        EXPECT_EQ(risingEdges(out, 0, 0.1f, 100), expected) << result.out;
    }
}

TEST(ToolRates, ARateThePluginCannotRunAtIsRefused) {
    for (int rate : {4000, 7999}) {
        SCOPED_TRACE(rate);
        ScratchFolder folder;
        writeSound(folder.file("low.wav"), monoSound(rate, rate));
        ToolResult result = runTool({"render", folder.file("low.wav"), folder.file("out.wav"), "--plugin",
                                     PULSETRAIL_PLUGIN_PATH});
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.err, "pulsetrail: " + folder.file("low.wav") + " is at " + std::to_string(rate) +
                                  " Hz; the plug-in runs at 8000 to 768000 Hz\n");
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"low.wav"}) << "no output is left";
    }
}

TEST(ToolRates, NoResampleIsGoneWithAHint) {
    ScratchFolder folder;
    writeSound(folder.file("in.wav"), monoSound(48000, 4800));
    ToolResult result = runTool({"render", folder.file("in.wav"), folder.file("out.wav"), "--plugin",
                                 PULSETRAIL_PLUGIN_PATH, "--no-resample"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--no-resample is gone: every input renders at its own sample rate"),
              std::string::npos)
        << result.err;
}

}  // namespace

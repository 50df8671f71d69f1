// Input at any common rate is converted to the engine's 44.1 kHz and its echo
// back, so every step lands where it would at 44.1 kHz, scaled to the file's rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

TEST(ToolRates, EveryStepLandsOnItsSixteenthAtEveryRate) {
    // Block 147 at 44.1 kHz starts at 75264 samples: a whole number at these rates.
    for (int rate : {22050, 48000, 88200, 96000}) {
        SCOPED_TRACE(rate);
        ScratchFolder folder;
        const double scale = rate / 44100.0;
        const long onset = std::lround(75264 * scale);
        Sound click = monoSound(rate, 4L * rate);
        for (long i = 0; i < std::lround(128 * scale); ++i) click.samples[static_cast<std::size_t>(onset + i)] = 0.5f;
        writeSound(folder.file("click.wav"), click);
        ToolResult result = runTool({"render", folder.file("click.wav"), folder.file("out.wav"), "--plugin",
                                     PULSETRAIL_PLUGIN_PATH, "--wet-only", "--set", "steps=.xxxxxxxxxxxxxxx", "--set",
                                     "feedback=0", "--set", "sample-time=0.1", "--tail", "0"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(", 1 onset,"), std::string::npos) << result.out;
        Sound out = readSound(folder.file("out.wav"));
        EXPECT_EQ(out.sampleRate, rate);
        EXPECT_EQ(out.frames(), 4 * rate);
        std::vector<long> found = risingEdges(out, 0, 0.1f, std::lround(1000 * scale));
        ASSERT_EQ(found.size(), 15u) << testing::PrintToString(found) << result.out;
        for (int j = 1; j <= 15; ++j)
            EXPECT_NEAR(found[static_cast<std::size_t>(j - 1)], onset + std::floor(j * 5512.5) * scale, 3.0 * scale)
                << "step " << j + 1;
    }
}

}  // namespace

// The smaller promises of the command line: the version, help by command,
// "--" before names that start with "-", the tail's limit, a damaged input.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "tests/tools/ToolRun.h"

namespace {

Sound clickFile(long frames) {
    Sound sound = monoSound(44100, frames);
    for (long i = 5120; i < 5248; ++i) sound.samples[static_cast<std::size_t>(i)] = 0.5f;
    return sound;
}

TEST(ToolCommandLine, VersionAndHelpByCommand) {
    ToolResult version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "pulsetrail " PULSETRAIL_VERSION_TEXT "\n");
    for (const char* command : {"render", "info", "demo", "screenshot", "live"}) {
        SCOPED_TRACE(command);
        ToolResult byHelp = runTool({"help", command});
        ToolResult byOption = runTool({command, "--help"});
        EXPECT_EQ(byHelp.exitCode, 0);
        EXPECT_EQ(byHelp.out, byOption.out);
        EXPECT_EQ(byHelp.out.rfind(std::string("usage: pulsetrail ") + command, 0), 0u) << byHelp.out;
    }
    ToolResult renderHelp = runTool({"help", "render"});
    EXPECT_NE(renderHelp.out.find("a higher\nsensitivity means fewer triggers"), std::string::npos) << renderHelp.out;
}

TEST(ToolCommandLine, DoubleDashEndsTheOptionsBeforeNamesThatStartWithADash) {
    ScratchFolder folder;
    writeSound(folder.file("-take.wav"), clickFile(44100));
    ToolResult result = runProgram(
        PULSETRAIL_TOOL_PATH, {"render", "--plugin", PULSETRAIL_PLUGIN_PATH, "--quiet", "--", "-take.wav", "-echo.wav"},
        folder.file(""));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readSound(folder.file("-echo.wav")).frames(), 44100);
}

TEST(ToolCommandLine, TheTailLimitIsNotedAndAFixedTailIsRenderedWhole) {
    ScratchFolder folder;
    writeSound(folder.file("click.wav"), clickFile(44100));
    const std::vector<std::string> endless{"--set", "steps=.x..............", "--set", "feedback=99%",
                                           "--set", "step-length=4/4",        "--set", "sample-time=0.1"};
    std::vector<std::string> arguments{"render", folder.file("click.wav"), folder.file("long.wav"), "--plugin",
                                       PULSETRAIL_PLUGIN_PATH};
    arguments.insert(arguments.end(), endless.begin(), endless.end());
    ToolResult capped = runTool(arguments);
    ASSERT_EQ(capped.exitCode, 0) << capped.err;
    EXPECT_NE(capped.err.find("pulsetrail: note: tail cut at 60 s while the echo was still at -"), std::string::npos)
        << capped.err;
    EXPECT_NE(capped.err.find(" dBFS; use --tail SECONDS"), std::string::npos) << capped.err;
    EXPECT_EQ(readSound(folder.file("long.wav")).frames(), 61 * 44100);

    arguments.insert(arguments.end(), {"--tail", "70"});
    ToolResult fixed = runTool(arguments);
    ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_EQ(fixed.err.find("tail cut"), std::string::npos) << fixed.err;
    EXPECT_EQ(readSound(folder.file("long.wav")).frames(), 71 * 44100);
}

TEST(ToolCommandLine, ATruncatedInputIsRenderedAsFarAsItGoesWithAWarning) {
    ScratchFolder folder;
    writeSound(folder.file("cut.wav"), clickFile(44100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The header announces 44100 frames; 44 bytes of header and 20000 frames remain.
    ASSERT_EQ(truncate(folder.file("cut.wav").c_str(), 44 + 2 * 20000), 0);
    ToolResult result = runTool({"render", folder.file("cut.wav"), folder.file("out.wav"), "--plugin",
                                 PULSETRAIL_PLUGIN_PATH, "--set", "steps=.x.............."});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("pulsetrail: warning: " + folder.file("cut.wav") +
                              " ended after 20000 of the 44100 frames its header announces"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("20000 frames in"), std::string::npos) << result.out;
}

}  // namespace

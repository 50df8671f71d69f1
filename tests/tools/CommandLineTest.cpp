// The smaller promises of the command line: the version, help by command,
// "--" before names that start with "-", the tail's limit, a damaged input.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "tests/tools/ToolRun.h"

namespace {

// Runs the tool with single commands and checks its text, its exit code and the length of what it
// renders. Most inputs come from `clickFile`, silence with one short click that gives the echo
// something to repeat, so output lengths can be stated to the frame. Expected lengths are the
// input's frames plus the tail's. The truncation test makes its own noise for the compressed
// formats and cuts the finished files on disk before the tool sees them.
Sound clickFile(long frames) {
    Sound sound = monoSound(44100, frames);
    // The click fills 128 samples, 5120 to 5247, at half of full scale. The index is unchecked, so
    // `frames` must be at least 5248.
    for (long i = 5120; i < 5248; ++i) sound.samples[static_cast<std::size_t>(i)] = 0.5f;
    return sound;
}

TEST(ToolCommandLine, VersionAndHelpByCommand) {
    ToolResult version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version macro must be a string literal, since it is joined with its neighbours at
    // compile time.
    EXPECT_EQ(version.out, "pulsetrail " PULSETRAIL_VERSION_TEXT "\n");
    for (const char* command : {"render", "info", "demo", "screenshot", "live"}) {
        SCOPED_TRACE(command);
        ToolResult byHelp = runTool({"help", command});
        ToolResult byOption = runTool({command, "--help"});
        EXPECT_EQ(byHelp.exitCode, 0);
        EXPECT_EQ(byHelp.out, byOption.out);
        // rfind from position 0 can match nowhere but at the start, so this asks whether the help
        // begins with the usage line.
        EXPECT_EQ(byHelp.out.rfind(std::string("usage: pulsetrail ") + command, 0), 0u) << byHelp.out;
    }
    ToolResult renderHelp = runTool({"help", "render"});
    // The line break is part of the expected text: wrapping the help differently fails this check
    // even with the same words.
    EXPECT_NE(renderHelp.out.find("a higher\nsensitivity means fewer triggers"), std::string::npos) << renderHelp.out;
}

TEST(ToolCommandLine, DoubleDashEndsTheOptionsBeforeNamesThatStartWithADash) {
    ScratchFolder folder;
    writeSound(folder.file("-take.wav"), clickFile(44100));
    // The tool runs inside the scratch folder, because a full path would start with a slash and
    // never look like an option.
    ToolResult result = runProgram(
        PULSETRAIL_TOOL_PATH, {"render", "--plugin", PULSETRAIL_PLUGIN_PATH, "--quiet", "--", "-take.wav", "-echo.wav"},
        folder.file(""));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // As long as the input: with no steps set, no tail is added.
    EXPECT_EQ(readSound(folder.file("-echo.wav")).frames(), 44100);
}

TEST(ToolCommandLine, TheTailLimitIsNotedAndAFixedTailIsRenderedWhole) {
    ScratchFolder folder;
    writeSound(folder.file("click.wav"), clickFile(44100));
    // At 99 % feedback and a whole note per step the echo fades so slowly that it is still
    // sounding when the limit is reached.
    const std::vector<std::string> endless{"--set", "steps=.x..............", "--set", "feedback=99%",
                                           "--set", "step-length=4/4",        "--set", "sample-time=0.1"};
    std::vector<std::string> arguments{"render", folder.file("click.wav"), folder.file("long.wav"), "--plugin",
                                       PULSETRAIL_PLUGIN_PATH};
    arguments.insert(arguments.end(), endless.begin(), endless.end());
    ToolResult capped = runTool(arguments);
    ASSERT_EQ(capped.exitCode, 0) << capped.err;
    EXPECT_NE(capped.err.find("pulsetrail: note: " + folder.file("click.wav") +
                              ": tail cut at 60 s while the echo was still at -"),
              std::string::npos)
        << capped.err;
    // The level itself is left out of both searches: the first ends at its minus sign and this one
    // starts after the number.
    EXPECT_NE(capped.err.find(" dBFS; use --tail SECONDS"), std::string::npos) << capped.err;
    // One second of input and the 60 s limit: 61 * 44100 = 2690100 frames.
    EXPECT_EQ(readSound(folder.file("long.wav")).frames(), 61 * 44100);

    // Added to the same arguments, so this render replaces long.wav. The 70 s asked for lie beyond
    // the automatic limit and must be kept in full, 71 s with the input.
    arguments.insert(arguments.end(), {"--tail", "70"});
    ToolResult fixed = runTool(arguments);
    ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_EQ(fixed.err.find("tail cut"), std::string::npos) << fixed.err;
    EXPECT_EQ(readSound(folder.file("long.wav")).frames(), 71 * 44100);
}

// A damaged or cut input renders as far as it decodes and says so once; an
// MP3, whose length in frames is only an estimate, is not called cut.
TEST(ToolCommandLine, ATruncatedInputIsRenderedAsFarAsItGoesWithAWarning) {
    struct Case {
        const char* name;
        int format;
        // A negative share selects the WAV case, which is cut at an exact byte so that the
        // remaining frames are known.
        double keep;          // the share of the file's bytes left
        const char* warning;  // "" for none
    };
    const Case cases[] = {
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, -1.0,
         "ended after 20000 of the 44100 frames its header announces"},
        {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.6, "the decoder stopped after "},
        {"cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.6, " frames without the mark a complete stream ends with"},
        {"whole.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1.0, ""},
        {"whole.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so an out.wav from an earlier one cannot be mistaken for
        // this result.
        ScratchFolder folder;
        // Noise barely compresses losslessly, so the FLAC file's bytes spread over the whole five
        // seconds and a cut at 60 % falls within the sound.
        Sound noise = monoSound(44100, 5 * 44100);
        unsigned state = 9;
        for (float& sample : noise.samples) {
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits give 0 up to just under 1, so samples lie from -0.25 to just under
            // 0.25. The fixed seed repeats the same noise in each run.
            sample = static_cast<float>((state >> 8) / 16777216.0 - 0.5) * 0.5f;
        }
        const std::string path = folder.file(c.name);
        if (c.keep < 0.0) {
            writeSound(path, clickFile(44100), c.format);
            // The header announces 44100 frames; 44 bytes of header and 20000 frames remain.
            ASSERT_EQ(truncate(path.c_str(), 44 + 2 * 20000), 0);
        } else {
            writeSound(path, noise, c.format);
            // Opened at its end, the stream's position is the file's size; a share of 1.0 then
            // leaves the file whole.
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(static_cast<double>(in.tellg()) * c.keep)), 0);
        }
        ToolResult result = runTool({"render", path, folder.file("out.wav"), "--plugin", PULSETRAIL_PLUGIN_PATH,
                                     "--set", "steps=.x.............."});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Complete files must draw no warning, and the checks below apply to cut ones alone.
        if (*c.warning == '\0') {
            EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
            continue;
        }
        EXPECT_EQ(result.err.rfind("pulsetrail: warning: " + path + ": ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
        // The first line break is also the last character, so the warning is exactly one line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        // This is the largest signed 64-bit number; it must not reach the user as if it were a
        // count of frames.
        EXPECT_EQ(result.err.find("9223372036854775807"), std::string::npos) << result.err;
        long framesIn = 0;
        ASSERT_NE(result.out.find(" frames in"), std::string::npos) << result.out;
        // Reads the number after the first ": " that follows the arrow, which passes over any
        // colon in the input's path. If nothing is read, framesIn stays 0 and the next check
        // fails.
        std::sscanf(result.out.c_str() + result.out.find(": ", result.out.find(" -> ")) + 2, "%ld", &framesIn);
        EXPECT_GT(framesIn, 0) << result.out;
        // At most 20000 frames for the cut WAV, and fewer than the full 220500 for the others.
        EXPECT_LT(framesIn, c.keep < 0.0 ? 20001 : 5 * 44100) << result.out;
    }
}

}  // namespace

// `-` for the input and the output, as sox-style tools take it: any format
// libsndfile reads comes in from a pipe (a FLAC too, which libsndfile cannot
// read unseekable, and a WAV written as a stream, its sizes unknown), the
// sound goes out on stdout only when it is complete, and everything said goes
// to stderr.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

// Hits twice a second for four seconds.
Sound hits() {
    Sound sound = monoSound(44100, 4 * 44100);
    for (long start = 4410; start < sound.frames(); start += 22050)
        for (long i = 0; i < 300; ++i)
            sound.samples[static_cast<std::size_t>(start + i)] = (i % 20 < 10) ? 0.6f : -0.6f;
    return sound;
}

const std::string kOptions =
    " --set steps=.x...x.......... --set sample-time=0.1 --plugin " + std::string(PULSETRAIL_PLUGIN_PATH);

// `command` run by the shell in `folder`, the tool standing for "pulsetrail".
ToolResult shell(const ScratchFolder& folder, const std::string& command) {
    return runProgram("/bin/sh",
                      {"-c", "pulsetrail() { '" + std::string(PULSETRAIL_TOOL_PATH) + "' \"$@\"; }; " + command},
                      folder.file(""));
}

TEST(ToolPipes, TheStandardInputAndOutputRenderAsFilesDo) {
    struct Case {
        const char* what;
        int format;  // of the input
        const char* outputFormat;
    };
    const Case cases[] = {
        {"WAV in, WAV out", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav"},
        {"FLAC in (unseekable), FLAC out", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac"},
        {"Ogg in, AIFF out", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "aiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        writeSound(folder.file("in.snd"), hits(), c.format);
        const std::string extension = c.outputFormat;
        ToolResult byName = shell(folder, "pulsetrail render in.snd direct." + extension + kOptions);
        ASSERT_EQ(byName.exitCode, 0) << byName.err;
        ToolResult result = shell(folder, "cat in.snd | pulsetrail render - - --format " + extension + kOptions +
                                              " | cat > piped." + extension);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        // The same sound (a float WAV's header holds the time it was written).
        Sound piped = readSound(folder.file("piped." + extension));
        Sound direct = readSound(folder.file("direct." + extension));
        EXPECT_EQ(piped.sampleRate, direct.sampleRate);
        EXPECT_TRUE(piped.samples == direct.samples) << piped.frames() << " frames against " << direct.frames();
        // What a render says, on stderr.
        EXPECT_NE(result.err.find("pulsetrail: render: program 0"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("pulsetrail: the standard input -> the standard output: 176400 frames in"),
                  std::string::npos)
            << result.err;
    }
}

// A WAV written to a pipe has no sizes in its header: its length is unknown,
// which is no sign of damage.
TEST(ToolPipes, AStreamedWavHeaderAndTheTempoFromAPipe) {
    ScratchFolder folder;
    writeSound(folder.file("in.wav"), hits(), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    {
        std::fstream file(folder.file("in.wav"), std::ios::in | std::ios::out | std::ios::binary);
        const char unknown[4] = {'\xff', '\xff', '\xff', '\xff'};
        file.seekp(4);
        file.write(unknown, 4);
        file.seekp(40);
        file.write(unknown, 4);
    }
    ToolResult piped = shell(folder, "cat in.wav | pulsetrail render - out.wav --set tempo=auto" + kOptions);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    // Read twice, for the tempo and for the render.
    EXPECT_NE(piped.out.find("pulsetrail: tempo 120.0 BPM, detected"), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find("176400 frames in"), std::string::npos) << piped.out;
}

TEST(ToolPipes, AFailureLeavesTheStandardOutputEmpty) {
    ScratchFolder folder;
    writeSound(folder.file("in.wav"), hits());
    struct Case {
        std::string command;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"pulsetrail render in.wav -" + kOptions, 2, "give --format wav"},
        {"pulsetrail render in.wav - --format mp9" + kOptions, 2, "cannot write the standard output: unknown output"},
        {"pulsetrail render in.wav out.wav --format wav" + kOptions, 2, "--format goes with --output-dir or"},
        {"echo not a sound | pulsetrail render - - --format wav" + kOptions, 3, "cannot read the standard input"},
        {"pulsetrail render - - --format wav" + kOptions + " --plugin nowhere.so < in.wav", 4, "no plug-in at"},
        {"pulsetrail render - --output-dir out < in.wav" + kOptions, 2,
         "the standard input (-) goes to a single render"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ToolResult result = shell(folder, c.command + " > out.bin");
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(contentsOf(folder.file("out.bin")), "");
    }
}

}  // namespace

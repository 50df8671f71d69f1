// Every failure is one line on stderr with its exit code, and leaves no output
// file behind: neither a partial one nor a temporary one, nor a clobbered one.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

// Runs the tool once for each row of a table of bad command lines and checks that it fails as the
// row says. Each run gets its own scratch folder with a sound, a sound without audio, a text file
// and an earlier output. The row's "@" names become paths in that folder, and the plug-in under
// test is added where the row names none. After the run the exit code, stderr and the folder's
// contents are checked. A separate test starts the editor without a display.
struct ErrorCase {
    const char* what;
    // A lone "@" is the scratch folder itself, which is how one case names a folder as its output.
    std::vector<std::string> arguments;  // "@name" stands for a file in the scratch folder
    // In the table, 2 is a wrong command line or value, 3 an input that cannot be read or has no
    // audio, 4 a plug-in that is missing, does not load or answers null, and 5 an output that
    // cannot go where it was asked to or a picture not named .png.
    int exitCode;
    const char* message;  // part of the one line on stderr
};

// Several range cases sit one past the limit, so that a bound moved by one shows up: gain 61
// against -120..60, block 16385 against 1..16384, program 8 against 0..7, parameter 58 against
// 0..57. The message is matched as a substring, so a row quotes just the part that tells its
// failure from others with the same exit code.
const ErrorCase kErrorCases[] = {
    {"no output named", {"render", "@in.wav"}, 2, "needs INPUT and OUTPUT"},
    {"one argument too many", {"render", "@in.wav", "@out.wav", "extra"}, 2, "\"extra\" is one more"},
    {"a step length split by a blank",
     {"render", "@in.wav", "@out.wav", "--set", "step-length=3", "/16"},
     2,
     "K/NOTE, e.g. step-length=3/16, as one word without blanks"},
    {"an output that is a folder", {"render", "@in.wav", "@"}, 5, "it is a folder; name a file in it"},
    {"options end at --", {"render", "@in.wav", "@out.wav", "--", "--quiet"}, 2, "\"--quiet\" is one more"},
    {"unknown option", {"render", "@in.wav", "@out.wav", "--loud"}, 2, "unknown option --loud"},
    {"a slip of the fingers", {"render", "@in.wav", "@out.wav", "--quite"}, 2, "--quite; did you mean --quiet?"},
    {"a setting as an option",
     {"render", "@in.wav", "@out.wav", "--tempo", "96"},
     2,
     "--tempo: tempo is a setting: --set tempo=96"},
    {"a setting as an option, with =",
     {"render", "@in.wav", "@out.wav", "--Feedback=40%"},
     2,
     "--Feedback: Feedback is a setting: --set Feedback=40%"},
    {"a setting's name mistyped",
     {"render", "@in.wav", "@out.wav", "--set", "tempp=120"},
     2,
     "unknown parameter \"tempp\"; did you mean tempo?"},
    {"a tail in hexadecimal", {"render", "@in.wav", "@out.wav", "--tail", "0x10"}, 2, "--tail 0x10: valid: 0..600"},
    {"a tail of infinity", {"render", "@in.wav", "@out.wav", "--tail", "inf"}, 2, "--tail inf: valid: 0..600"},
    {"the echo alone and a dry level",
     {"render", "@in.wav", "@out.wav", "--wet-only", "--dry", "-3"},
     2,
     "--wet-only leaves the dry signal out; it does not go with --dry"},
    {"a channel that is no number",
     {"render", "@in.wav", "@out.wav", "--input-channel", "left"},
     2,
     "valid: a channel 1..1024, or mix"},
    {"gain too high", {"render", "@in.wav", "@out.wav", "--gain", "61"}, 2, "--gain 61: valid: -120..60"},
    {"a header and no audio", {"render", "@empty.wav", "@out.wav"}, 3, "no audio in "},
    {"unknown command", {"mix", "@in.wav", "@out.wav"}, 2, "unknown command"},
    {"block too long", {"render", "@in.wav", "@out.wav", "--block", "16385"}, 2, "1..16384"},
    {"no such program", {"render", "@in.wav", "@out.wav", "--program", "8"}, 2, "0..7"},
    {"bad sample format", {"render", "@in.wav", "@out.wav", "--bits", "12"}, 2, "16, 24 or 32f"},
    {"FLAC cannot hold floats", {"render", "@in.wav", "@out.flac", "--bits", "32f"}, 2, "16 or 24"},
    {"unknown parameter name",
     {"render", "@in.wav", "@out.wav", "--set", "warmth=3"},
     2,
     "unknown parameter \"warmth\""},
    {"tempo out of range", {"render", "@in.wav", "@out.wav", "--set", "tempo=300"}, 2, "50..250"},
    {"sample time out of range", {"render", "@in.wav", "@out.wav", "--set", "sample-time=9"}, 2, "0.1..8 seconds"},
    {"feedback out of range", {"render", "@in.wav", "@out.wav", "--set", "feedback=120%"}, 2, "0..1 or 0%..100%"},
    {"shuffle out of range", {"render", "@in.wav", "@out.wav", "--set", "shuffle=1"}, 2, "0..0.99"},
    {"too many sixteenths", {"render", "@in.wav", "@out.wav", "--set", "step-length=17/16"}, 2, "1..16/16"},
    {"unknown note", {"render", "@in.wav", "@out.wav", "--set", "step-length=1/32"}, 2, "unknown note value"},
    {"pan beyond the cell", {"render", "@in.wav", "@out.wav", "--set", "pan2=L100"}, 2, "L99..L1, C, R1..R99"},
    {"no step 17", {"render", "@in.wav", "@out.wav", "--set", "volume17=0.5"}, 2, "1..16"},
    {"short pattern", {"render", "@in.wav", "@out.wav", "--set", "steps=x..x"}, 2, "16 steps"},
    {"no parameter 58", {"render", "@in.wav", "@out.wav", "--set", "58=1"}, 2, "0..57"},
    {"a timed setting without its time",
     {"render", "@in.wav", "@out.wav", "--set-at", "feedback=1"},
     2,
     "SECONDS:NAME=VALUE"},
    {"a timed setting before the start", {"render", "@in.wav", "@out.wav", "--set-at", "-1:feedback=1"}, 2, "--set-at"},
    {"a timed setting of no parameter",
     {"render", "@in.wav", "@out.wav", "--set-at", "2:depth=1"},
     2,
     "unknown parameter"},
    {"channel beyond the input", {"render", "@in.wav", "@out.wav", "--input-channel", "3"}, 2, "1..1 or mix"},
    {"level not in decibels", {"render", "@in.wav", "@out.wav", "--wet", "half"}, 2, "-120..24 (decibels) or -inf"},
    {"level too high", {"render", "@in.wav", "@out.wav", "--dry", "30"}, 2, "--dry 30: valid: -120..24"},
    {"missing input", {"render", "@missing.wav", "@out.wav"}, 3, "cannot read"},
    {"input of no known format", {"render", "@notes.txt", "@out.wav"}, 3, "cannot read"},
    {"no plug-in there", {"render", "@in.wav", "@out.wav", "--plugin", "@nowhere.so"}, 4, "no plug-in at"},
    {"not a library", {"render", "@in.wav", "@out.wav", "--plugin", "@notes.txt"}, 4, "cannot load plug-in"},
    {"plug-in answers null", {"render", "@in.wav", "@out.wav", "--plugin", NULL_PLUGIN_PATH}, 4, "answered null"},
    {"info of a null plug-in", {"info", "--plugin", NULL_PLUGIN_PATH}, 4, "answered null"},
    {"output folder missing", {"render", "@in.wav", "@missing/out.wav"}, 5, "cannot write"},
    {"unknown output format", {"render", "@in.wav", "@out.mp9"}, 2, "unknown output format"},
    {"picture not a PNG", {"screenshot", "@out.jpg"}, 5, "name it .png"},
    {"nothing to select", {"screenshot", "@out.png", "--select", "knob"}, 2, "valid: volume1..volume16"},
};

TEST(ToolErrors, EachFailureSaysWhyExitsWithItsCodeAndWritesNothing) {
    for (const ErrorCase& errorCase : kErrorCases) {
        SCOPED_TRACE(errorCase.what);
        ScratchFolder folder;
        // The input must stay mono: the case that asks for channel 3 expects the range in its
        // message to be "1..1 or mix".
        Sound input = monoSound(44100, 4096, 0.25f);
        writeSound(folder.file("in.wav"), input);
        writeSound(folder.file("empty.wav"), monoSound(44100, 0));
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the tool runs. The file serves both as an input of no known format and as a plug-in that
        // is no library.
        std::ofstream(folder.file("notes.txt")) << "not a sound\n";
        // An earlier result stands where the output goes, and must survive.
        std::ofstream(folder.file("out.wav")) << "earlier result\n";
        std::vector<std::string> arguments;
        bool namesPlugin = false;
        for (const std::string& argument : errorCase.arguments) {
            arguments.push_back(argument[0] == '@' ? folder.file(argument.substr(1)) : argument);
            namesPlugin |= argument == "--plugin";
        }
        // These go last, so in the case with "--" they too come after the end of the options. That
        // case still expects "--quiet" to be named, as the first word too many. Rows with their
        // own --plugin are left alone, since the plug-in is what they test.
        if (!namesPlugin) arguments.insert(arguments.end(), {"--plugin", PULSETRAIL_PLUGIN_PATH});

        ToolResult result = runTool(arguments);
        EXPECT_EQ(result.exitCode, errorCase.exitCode) << result.err;
        // rfind from position 0 can match nowhere but at the start, so this is a prefix test.
        EXPECT_EQ(result.err.rfind("pulsetrail: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(errorCase.message), std::string::npos) << result.err;
        // The first newline must also be the last character. An empty stderr would pass here,
        // because npos equals 0 - 1 in std::size_t, but the prefix check above has failed it
        // already.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        // Exactly the four files written above: an out.flac, an out.png or a temporary file left
        // behind would be a fifth entry.
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"empty.wav", "in.wav", "notes.txt", "out.wav"}));
        EXPECT_EQ(contentsOf(folder.file("out.wav")), "earlier result\n");
    }
}

// Without a display the editor cannot open: its window is what edit puts out.
TEST(ToolErrors, EditWithoutADisplaySaysSoAsAnOutputFailure) {
    // DISPLAY is given as a name without a value, and the message expected below is the one for a
    // variable that is not set.
    ToolResult result = runProgram(PULSETRAIL_TOOL_PATH, {"edit", "--plugin", PULSETRAIL_PLUGIN_PATH}, "", {"DISPLAY"});
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_NE(result.err.find("edit: needs an X11 display, and DISPLAY is not set"), std::string::npos) << result.err;
}

}  // namespace

// `cmake --install` puts the tool, the plug-in, the LV2 bundle, the factory
// bank, the manual page and the documents under a prefix, and the installed tool finds its
// plug-in and the factory bank from any folder; the environment and --plugin
// name another plug-in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

// Installs the build into a scratch prefix and runs the installed tool from a second, unrelated
// folder, to show that it finds its plug-in and factory bank by its own place and not by the
// working folder. A table of runs then pins down which plug-in wins: --plugin first, then
// PULSETRAIL_PLUGIN, then the installed one. The second test looks at the bank alone, once with
// the tool in the build tree and once with a bare copy that has no bank beside it.
bool exists(const std::string& path) {
    // The word struct is needed, because stat is also the name of the function called below.
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

TEST(ToolInstall, TheInstalledToolFindsTheInstalledPluginFromAnyFolder) {
    ScratchFolder prefix;
    // Everything after this depends on the installed files, so a failed install ends the test at
    // once with cmake's own output.
    ToolResult install = runProgram(CMAKE_COMMAND_PATH, {"--install", BUILD_FOLDER, "--prefix", prefix.file("usr")});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string tool = prefix.file("usr/bin/pulsetrail");
    const std::string plugin = prefix.file("usr/lib/vst/pulsetrail.so");
    const std::string bank = prefix.file("usr/share/pulsetrail/presets/pulsetrail-factory.fxb");
    // EXPECT and not ASSERT, so that one run names every file that is missing.
    for (const std::string& file :
         {tool, plugin, bank, prefix.file("usr/share/man/man1/pulsetrail.1.gz"),
          prefix.file("usr/share/doc/pulsetrail/README.md"), prefix.file("usr/share/doc/pulsetrail/copyright"),
          prefix.file("usr/share/doc/pulsetrail/changelog.gz"), prefix.file("usr/lib/lv2/pulsetrail.lv2/pulsetrail_lv2.so"),
          prefix.file("usr/lib/lv2/pulsetrail.lv2/pulsetrail_lv2_ui.so"),
          prefix.file("usr/lib/lv2/pulsetrail.lv2/manifest.ttl"), prefix.file("usr/lib/lv2/pulsetrail.lv2/pulsetrail.ttl"),
          prefix.file("usr/lib/lv2/pulsetrail.lv2/presets.ttl")})
        EXPECT_TRUE(exists(file)) << file;

    ScratchFolder elsewhere;
    Sound input = monoSound(44100, 44100);
    // A click of 128 samples at 0.5, starting at 10 x 512, in an otherwise silent second. It is
    // the single onset that the render case below looks for in the tool's summary.
    for (long i = 5120; i < 5248; ++i) input.samples[static_cast<std::size_t>(i)] = 0.5f;
    writeSound(elsewhere.file("in.wav"), input);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int exitCode;
        std::string said;  // on stdout, or on stderr for a failure
    };
    // PULSETRAIL_PLUGIN without "=" stands for the variable being unset, so that a value from the
    // developer's shell cannot decide the result. A variable that names a missing file is a
    // failure with exit code 4; the tool does not fall back to the installed plug-in.
    const Case cases[] = {
        {"the installed plug-in", {"info"}, {"PULSETRAIL_PLUGIN"}, 0, "plug-in     " + plugin + "\n"},
        {"a render with it",
         {"render", "in.wav", "out.wav", "--set", "steps=x..............."},
         {"PULSETRAIL_PLUGIN"},
         0,
         ", 1 onset,"},
        {"PULSETRAIL_PLUGIN names another",
         {"info"},
         {std::string("PULSETRAIL_PLUGIN=") + PULSETRAIL_PLUGIN_PATH},
         0,
         std::string("plug-in     ") + PULSETRAIL_PLUGIN_PATH + "\n"},
        {"PULSETRAIL_PLUGIN naming nothing",
         {"info"},
         {"PULSETRAIL_PLUGIN=/nowhere/pulsetrail.so"},
         4,
         "no plug-in at /nowhere/pulsetrail.so"},
        {"the installed factory bank listed", {"presets"}, {}, 0, bank + ": a bank of 8 programs\n"},
        {"a program of it by name",
         {"info", "--preset", "factory", "--program", "snare"},
         {"PULSETRAIL_PLUGIN"},
         0,
         "5  Snare Roll-Off  (selected)"},
        {"--plugin before the environment",
         {"info", "--plugin", plugin},
         {"PULSETRAIL_PLUGIN=/nowhere/pulsetrail.so"},
         0,
         "plug-in     " + plugin + "\n"},
        {"a render from the installed factory bank",
         {"render", "in.wav", "factory.wav", "--preset", "factory", "--program", "1"},
         {"PULSETRAIL_PLUGIN"},
         0,
         "program 1 \"Dotted Ping-Pong\""},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.what);
        // The relative names in.wav and out.wav in the cases resolve against this working folder,
        // which lies outside the prefix.
        ToolResult result = runProgram(tool, run.arguments, elsewhere.file(""), run.environment);
        EXPECT_EQ(result.exitCode, run.exitCode) << result.err;
        const std::string& text = run.exitCode == 0 ? result.out : result.err;
        EXPECT_NE(text.find(run.said), std::string::npos) << text;
    }
    // Written by the second case, so it is read after the loop. The input has 44100 frames, and
    // the render must go on past its end.
    EXPECT_EQ(readSound(elsewhere.file("out.wav")).frames() > 44100, true);
}

// The build tree lays the bank out beside its tool as an install does; a tool
// without one says where it looked.
TEST(ToolInstall, PresetFactoryIsTheBankBesideTheTool) {
    ScratchFolder folder;
    Sound input = monoSound(44100, 44100);
    writeSound(folder.file("in.wav"), input);
    ToolResult inTree = runTool({"info", "--preset", "factory", "--program", "5", "--plugin", PULSETRAIL_PLUGIN_PATH});
    EXPECT_EQ(inTree.exitCode, 0) << inTree.err;
    EXPECT_NE(inTree.out.find("Snare Roll-Off"), std::string::npos) << inTree.out;

    ToolResult copy = runProgram("/bin/mkdir", {"-p", folder.file("alone/bin")});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    // Just the executable is copied, so alone/ has a bin folder but no share folder. The bank is
    // looked for at ../share/pulsetrail/presets as seen from the tool, and the message must give
    // that path.
    copy = runProgram("/bin/cp", {PULSETRAIL_TOOL_PATH, folder.file("alone/bin/pulsetrail")});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    // The plug-in is named outright, which leaves the bank as the one thing that cannot be found.
    ToolResult alone = runProgram(
        folder.file("alone/bin/pulsetrail"),
        {"render", "in.wav", "out.wav", "--preset", "factory", "--plugin", PULSETRAIL_PLUGIN_PATH}, folder.file(""));
    EXPECT_EQ(alone.exitCode, 3) << alone.err;
    EXPECT_NE(
        alone.err.find("cannot read preset " + folder.file("alone/share/pulsetrail/presets/pulsetrail-factory.fxb")),
        std::string::npos)
        << alone.err;
    // The preset failure must not leave an output behind.
    EXPECT_FALSE(exists(folder.file("out.wav")));
}

}  // namespace

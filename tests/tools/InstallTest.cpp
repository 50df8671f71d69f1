// `cmake --install` puts the tool, the plug-in, the factory bank and the README
// under a prefix, and the installed tool finds its plug-in and the bank from
// any folder; the environment and --plugin name another plug-in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

bool exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

TEST(ToolInstall, TheInstalledToolFindsTheInstalledPluginFromAnyFolder) {
    ScratchFolder prefix;
    ToolResult install = runProgram(CMAKE_COMMAND_PATH, {"--install", BUILD_FOLDER, "--prefix", prefix.file("usr")});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string tool = prefix.file("usr/bin/pulsetrail");
    const std::string plugin = prefix.file("usr/lib/vst/pulsetrail.so");
    const std::string bank = prefix.file("usr/share/pulsetrail/presets/pulsetrail-factory.fxb");
    for (const std::string& file : {tool, plugin, bank, prefix.file("usr/share/doc/pulsetrail/README.md")})
        EXPECT_TRUE(exists(file)) << file;

    ScratchFolder elsewhere;
    Sound input = monoSound(44100, 44100);
    for (long i = 5120; i < 5248; ++i) input.samples[static_cast<std::size_t>(i)] = 0.5f;
    writeSound(elsewhere.file("in.wav"), input);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int exitCode;
        std::string said;  // on stdout, or on stderr for a failure
    };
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
        {"the installed factory bank", {"presets"}, {}, 0, bank + ": a bank of 8 programs\n"},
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
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.what);
        ToolResult result = runProgram(tool, run.arguments, elsewhere.file(""), run.environment);
        EXPECT_EQ(result.exitCode, run.exitCode) << result.err;
        const std::string& text = run.exitCode == 0 ? result.out : result.err;
        EXPECT_NE(text.find(run.said), std::string::npos) << text;
    }
    EXPECT_EQ(readSound(elsewhere.file("out.wav")).frames() > 44100, true);
}

}  // namespace

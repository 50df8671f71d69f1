// The editor opened as a host opens it and saved as a picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/tools/ToolRun.h"

namespace {

// Saves the editor with default settings, with changed settings and with the about option, then
// inspects the PNG bytes directly without decoding the picture. The plain picture is checked for
// its signature and size and serves as the reference from which the other two must differ.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long bigEndian(const std::string& bytes, std::size_t at) {
    long value = 0;
    // The cast matters for bytes of 128 and more: the height 246 is the byte 0xF6, which a signed
    // char would turn into a negative number. The width 600 is 2 x 256 + 88.
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST(ToolScreenshot, SavesTheEditorAtItsSizeShowingTheSettings) {
    ScratchFolder folder;
    ToolResult plain = runTool({"screenshot", folder.file("plain.png"), "--plugin", PULSETRAIL_PLUGIN_PATH});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ToolResult edited = runTool({"screenshot", folder.file("edited.png"), "--plugin", PULSETRAIL_PLUGIN_PATH, "--set",
                                 "steps=x...x...x...x...", "--set", "pan3=L60", "--select", "pan3"});
    ASSERT_EQ(edited.exitCode, 0) << edited.err;

    std::string png = bytesOf(folder.file("plain.png"));
    // The height ends at byte 23, so this check has to come before the fixed offsets are read.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The 8 signature bytes are followed by a 4-byte chunk length, which puts the chunk type at
    // 12, the width at 16 and the height at 20.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(bigEndian(png, 16), 600);
    EXPECT_EQ(bigEndian(png, 20), 246);
    EXPECT_NE(bytesOf(folder.file("edited.png")), png);

    ToolResult about = runTool({"screenshot", folder.file("about.png"), "--plugin", PULSETRAIL_PLUGIN_PATH, "--about"});
    ASSERT_EQ(about.exitCode, 0) << about.err;
    EXPECT_NE(bytesOf(folder.file("about.png")), png);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"about.png", "edited.png", "plain.png"}));
}

}  // namespace

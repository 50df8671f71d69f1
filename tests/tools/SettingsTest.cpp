// Settings in a musician's units reach the plug-in as the values its editor
// shows back as the same texts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"
#include "tools/ParameterTable.h"

namespace {

float valueOf(const std::string& setting) {
    std::vector<parameters::Write> writes = parameters::parseSetting(setting);
    EXPECT_EQ(writes.size(), 1u) << setting;
    return writes.empty() ? -1.0f : writes.front().value;
}

TEST(ToolSettings, EveryStepLengthTextSelectsItsSelectorAndReadsBack) {
    struct Row {
        int base;
        int count;
        const char* note;
    };
    const Row rows[] = {{0, 24, "16T"}, {24, 16, "16"}, {40, 10, "16."}, {50, 12, "8T"}, {62, 8, "8"},
                        {70, 5, "8."},  {75, 6, "4T"},  {81, 4, "4"},    {85, 2, "4."}};
    int selectors = 0;
    for (const Row& row : rows) {
        for (int k = 1; k <= row.count; ++k) {
            std::string text = std::to_string(k) + "/" + row.note;
            float value = valueOf("step-length=" + text);
            // The engine's selector: the sum rounded to single precision, then floor.
            float sum = static_cast<float>(86.0 * static_cast<double>(value) + 1.5);
            EXPECT_EQ(std::floor(sum), row.base + k) << text;
            EXPECT_EQ(parameters::stepLengthText(value), text);
            ++selectors;
        }
    }
    EXPECT_EQ(selectors, 87);
    EXPECT_EQ(valueOf("step-length=0.5"), 0.5f);
}

TEST(ToolSettings, PanTextsReadBackAsTheCellShowsThem) {
    for (int amount = 2; amount <= 99; ++amount) {
        for (const char* side : {"L", "R"}) {
            std::string text = side + std::to_string(amount);
            EXPECT_EQ(parameters::panText(valueOf("pan1=" + text)), text);
        }
    }
    EXPECT_EQ(valueOf("pan16=L99"), 0.0f);
    EXPECT_EQ(valueOf("pan16=R99"), 1.0f);
    EXPECT_EQ(valueOf("pan16=c"), 0.5f);
    // L1 and R1 lie inside the cell's centre zone.
    EXPECT_EQ(parameters::panText(valueOf("pan1=L1")), "C");
}

// The "shown as" texts of `pulsetrail info`, by parameter index.
std::map<int, std::string> shownTexts(const std::string& listing) {
    std::map<int, std::string> texts;
    std::istringstream lines(listing);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.find("shown as") != std::string::npos) {
            inTable = true;
            continue;
        }
        if (!inTable || line.size() < 44) continue;
        texts[std::stoi(line.substr(0, 7))] = line.substr(44);
    }
    return texts;
}

TEST(ToolSettings, InfoShowsTheSettingsAsTheEditorWould) {
    ToolResult result = runTool({"info", "--plugin", PULSETRAIL_PLUGIN_PATH, "--program", "2", "--set", "tempo=128",
                                 "--set", "sample-time=1.5", "--set", "feedback=40%", "--set", "sensitivity=0.5",
                                 "--set", "shuffle=50%", "--set", "step-length=3/16", "--set", "pan5=L50", "--set",
                                 "pan6=R99", "--set", "pan7=C", "--set", "volume16=50%", "--set",
                                 "steps=x..............x", "--set", "49=25"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("magic       0x56737450 'VstP'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  7  Pulsetrail Preset"), std::string::npos) << result.out;
    std::map<int, std::string> shown = shownTexts(result.out);
    ASSERT_EQ(shown.size(), 58u) << result.out;
    const std::map<int, std::string> expected{
        {0, "on"},         {1, "off"},
        {15, "on"},        {25, "L50"},
        {27, "R99"},       {29, "C"},
        {46, "50"},        {48, "step 5 pan: L50"},
        {49, "step 5 pan"}, {50, "128.0 BPM"},
        {51, "1.500s"},    {52, "40%"},
        {53, "50 (an onset needs a block sum of 228.0)"},
        {54, "128.0 BPM"}, {55, "50%"},
        {56, "3/16"},      {57, "-"},
    };
    for (const auto& [index, text] : expected) EXPECT_EQ(shown[index], text) << "parameter " << index;
}

}  // namespace

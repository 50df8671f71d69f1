// Settings in a musician's units reach the plug-in as the values its editor
// shows back as the same texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "parameters/Parameters.h"
#include "tests/tools/ToolRun.h"
#include "tools/ParameterTable.h"
#include "tools/ReadableSettings.h"

namespace {

// Checks the way from a typed setting to a parameter value and back to a text, both by calling the
// parser and formatters directly and by running the tool's info command. valueOf parses a setting
// that must give exactly one write and returns its value; with no write it returns -1 after
// recording the failure, so front() is not called on an empty list. For the info tests, infoColumn
// cuts one column out of the printed table, keyed by parameter index. The last tests walk
// kParameterTable, so a row added there is checked without a change here.
float valueOf(const std::string& setting) {
    std::vector<parameters::Write> writes = parameters::parseSetting(setting);
    EXPECT_EQ(writes.size(), 1u) << setting;
    return writes.empty() ? -1.0f : writes.front().value;
}

// The rows lie end to end: each base is the previous base plus its count, so the selectors run
// from 1 to 87. For 3/16 the selector is 24 + 3 = 27, which takes a value from about 0.2965 up to
// 0.3081; a value of 26/86 gives 27.5, and floor makes that 27.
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
    // Guards the table above against a lost row. Values 0 and 1 give sums of 1.5 and 87.5, so 87
    // selectors fill the whole range.
    EXPECT_EQ(selectors, 87);
    // Without a slash the text is the parameter's own value.
    EXPECT_EQ(valueOf("step-length=0.5"), 0.5f);
}

// Starts at 2 because an amount of 1 is shown as C, as the last check states.
TEST(ToolSettings, PanTextsReadBackAsTheCellShowsThem) {
    for (int amount = 2; amount <= 99; ++amount) {
        for (const char* side : {"L", "R"}) {
            std::string text = side + std::to_string(amount);
            EXPECT_EQ(parameters::panText(valueOf("pan1=" + text)), text);
        }
    }
    // The hardest pans must hit the ends of the range exactly, and a lower-case c the exact
    // middle.
    EXPECT_EQ(valueOf("pan16=L99"), 0.0f);
    EXPECT_EQ(valueOf("pan16=R99"), 1.0f);
    EXPECT_EQ(valueOf("pan16=c"), 0.5f);
    // L1 and R1 lie inside the cell's centre zone.
    EXPECT_EQ(parameters::panText(valueOf("pan1=L1")), "C");
}

// One column of the parameter table of `pulsetrail info` ("shown as", "set
// as"), by parameter index.
std::map<int, std::string> infoColumn(const std::string& listing, const std::string& column) {
    // The header line fixes where the column starts and ends, and each row is then cut at those
    // same positions. This relies on the cells starting under their heading.
    std::map<int, std::string> texts;
    std::istringstream lines(listing);
    std::string line;
    std::size_t from = std::string::npos;
    std::size_t next = std::string::npos;
    while (std::getline(lines, line)) {
        if (line.find("shown as") != std::string::npos) {
            from = line.find(column);
            std::size_t end = line.find_first_not_of(' ', from + column.size());
            // A cell ends where the next heading begins. The 'shown as' column is taken to the end
            // of the line, so long texts stay whole.
            next = column == "shown as" || end == std::string::npos ? std::string::npos : end;
            continue;
        }
        // Blank lines before the header do not count, as from is still npos there.
        if (from != std::string::npos && line.empty()) break;  // the rows end; notes follow
        // A row too short to reach the column gets no entry, so callers compare the size of the
        // map with kParameterCount.
        if (from == std::string::npos || line.size() <= from) continue;
        std::string text = line.substr(from, next == std::string::npos ? std::string::npos : next - from);
        // For a cell of blanks only, npos + 1 wraps to 0 and the whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        // stoi skips leading blanks and stops after the digits, so the index must stand within the
        // first seven characters; without a number there it throws.
        texts[std::stoi(line.substr(0, 7))] = text;
    }
    return texts;
}

std::map<int, std::string> shownTexts(const std::string& listing) { return infoColumn(listing, "shown as"); }

TEST(ToolSettings, InfoShowsTheSettingsAsTheEditorWould) {
    ToolResult result = runTool({"info",
                                 "--plugin",
                                 PULSETRAIL_PLUGIN_PATH,
                                 "--program",
                                 "2",
                                 "--set",
                                 "tempo=128",
                                 "--set",
                                 "sample-time=1.5",
                                 "--set",
                                 "feedback=40%",
                                 "--set",
                                 "sensitivity=0.5",
                                 "--set",
                                 "shuffle=50%",
                                 "--set",
                                 "step-length=3/16",
                                 "--set",
                                 "pan5=L50",
                                 "--set",
                                 "pan6=R99",
                                 "--set",
                                 "pan7=C",
                                 "--set",
                                 "volume16=50%",
                                 "--set",
                                 "steps=x..............x",
                                 "--set",
                                 "49=25"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("magic       0x56737450 'VstP'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  7  Pulsetrail Preset"), std::string::npos) << result.out;
    std::map<int, std::string> shown = shownTexts(result.out);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kParameterCount)) << result.out;
    // Indices 0 to 15 are the step switches; volume and pan then alternate from 16, so pan 5 is 17
    // + 2 x 4 = 25. Setting 49 to 25 therefore selects Pan 5, and row 48 shows that parameter with
    // its value. The block sum for sensitivity 0.5 is 28 + 400 x 0.5 = 228.
    const std::map<int, std::string> expected{
        {0, "on"},
        {1, "off"},
        {15, "on"},
        {25, "L50"},
        {27, "R99"},
        {29, "C"},
        {46, "50"},
        {48, "Pan 5: L50"},
        {49, "Pan 5"},
        {50, "128.0 BPM"},
        {51, "1.500s"},
        {52, "40%"},
        {53, "50 (an onset needs a block sum of 228.0)"},
        {54, "128.0 BPM"},
        {55, "50%"},
        {56, "3/16"},
        {57, "-"},
    };
    for (const auto& [index, text] : expected) EXPECT_EQ(shown[index], text) << "parameter " << index;
}

}  // namespace

namespace {

// The editor's texts for the values given in percent: 99 x the value, the
// shuffle's with 0.05 added, each rounded to a whole number.
std::string percentShown(const std::string& name, float value) {
    char text[16];
    // The width of 2 puts a blank before a single digit, which the return below strips. A value of
    // 0.75 gives 74.25 and shows as 74, while 75/99 shows as 75.
    std::snprintf(text, sizeof text, "%2.0f", (name == "shuffle" ? 0.05 : 0.0) + 99.0 * static_cast<double>(value));
    std::string shown = text;
    return shown.substr(shown.find_first_not_of(' '));
}

// Each percentage is tested both ways: the value must show as N, and readableSetting must turn it
// back into the typed text. Shuffle stops one lower than the others: its top of 0.99 gives 99 x
// 0.99 + 0.05 = 98.06, shown as 98.
TEST(ToolSettings, EveryPercentageReadsBackAsTyped) {
    struct Setting {
        const char* name;
        int highestShown;  // the largest N% that shows as N
        float top;
        int topPercent;
    };
    const Setting settings[] = {{"feedback", 99, 1.0f, 100},
                                {"sensitivity", 99, 1.0f, 100},
                                {"volume1", 99, 1.0f, 100},
                                {"volume16", 99, 1.0f, 100},
                                {"shuffle", 98, 0.99f, 99}};
    for (const Setting& setting : settings) {
        for (int n = 0; n <= setting.highestShown; ++n) {
            std::string text = std::string(setting.name) + "=" + std::to_string(n) + "%";
            float value = valueOf(text);
            EXPECT_EQ(percentShown(setting.name, value), std::to_string(n)) << text;
            EXPECT_EQ(parameters::readableSetting(parameters::parseSetting(text)[0].index, value), text);
        }
        // Past what the display shows is the top.
        for (int n = setting.highestShown + 1; n <= setting.topPercent; ++n) {
            std::string text = std::string(setting.name) + "=" + std::to_string(n) + "%";
            // Compared exactly: the value must be the top itself, not merely one that shows the
            // same number.
            EXPECT_EQ(valueOf(text), setting.top) << text;
            EXPECT_EQ(percentShown(setting.name, valueOf(text)), std::to_string(setting.highestShown)) << text;
        }
        // Without % a value is the plug-in's own.
        EXPECT_EQ(valueOf(std::string(setting.name) + "=0.75"), 0.75f) << setting.name;
    }
    EXPECT_EQ(parameters::volumeText(valueOf("volume3=75%")), "75");
    // Step length is not on the scale of 99, so 50% is plainly one half.
    EXPECT_EQ(valueOf("step-length=50%"), 0.5f);
}

TEST(ToolSettings, InfoShowsTheValueTheSettingThatGivesItAndTheEditorsText) {
    ToolResult result = runTool({"info", "--plugin", PULSETRAIL_PLUGIN_PATH, "--set", "feedback=75%", "--set",
                                 "volume1=75%", "--set", "shuffle=99%", "--set", "sensitivity=100%", "--set",
                                 "volume2=0.75", "--set", "step-length=3/16", "--set", "pan3=L40"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::map<int, std::string> setAs = infoColumn(result.out, "set as");
    std::map<int, std::string> shown = shownTexts(result.out);
    // Sensitivity typed as 100% comes back as 99%, the highest number shown, with a block sum of
    // 28 + 400 = 428. Volume 2 keeps its plain 0.75: it shows as 74, but 74/99 is a different
    // value. Tempo is not set here, so its row shows what the plug-in starts with.
    const struct {
        int index;
        const char* setAs;
        const char* shown;
    } expected[] = {{52, "feedback=75%", "75%"}, {16, "volume1=75%", "75"},
                    {55, "shuffle=99%", "98%"},  {53, "sensitivity=99%", "99 (an onset needs a block sum of 428.0)"},
                    {18, "volume2=0.75", "74"},  {56, "step-length=3/16", "3/16"},
                    {21, "pan3=L40", "L40"},     {54, "tempo=120", "120.0 BPM"}};
    for (const auto& row : expected) {
        EXPECT_EQ(setAs[row.index], row.setAs) << "parameter " << row.index;
        EXPECT_EQ(shown[row.index], row.shown) << "parameter " << row.index;
    }
    // The values as the plug-in holds them.
    EXPECT_NE(result.out.find("Feedback                 0.757576"), std::string::npos) << result.out;
}

}  // namespace

namespace {

// A value each kind of row takes as a setting: its default in the kind's words.
std::string valueTextFor(std::int32_t index) {
    // The kinds with words or units of their own come first; whatever is left takes a plain
    // number.
    if (isStepOn(index)) return "on";
    if (isStepPan(index)) return "L20";
    if (index == kParamTempo) return "133";
    if (index == kParamSampleTime) return "2.5";
    if (index == kParamStepLength) return "5/16T";
    if (index == kParamSelection) return "20";
    return "0.25";
}

// The names `info` prints are the table's, and every symbol of the table is a
// --set key for its parameter, written with '-' or '_' alike.
TEST(ToolSettings, InfoAndTheSettingsReadTheParameterTable) {
    ToolResult result = runTool({"info", "--plugin", PULSETRAIL_PLUGIN_PATH});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::map<int, std::string> names = infoColumn(result.out, "name");
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kParameterCount)) << result.out;
    for (const ParameterDescription& row : kParameterTable) {
        SCOPED_TRACE(row.symbol);
        // The name column is 20 wide; the value after it is right-aligned.
        std::string name = names.at(row.index).substr(0, 20);
        name.erase(name.find_last_not_of(' ') + 1);
        EXPECT_EQ(name, row.name);
        const std::string key = parameters::settingKey(row.index);
        const std::vector<parameters::Write> writes = parameters::parseSetting(key + "=" + valueTextFor(row.index));
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].index, row.index);
        // The symbol as the table spells it must lead to the same parameter and exactly the same
        // value as the key from settingKey.
        const std::vector<parameters::Write> same =
            parameters::parseSetting(std::string(row.symbol) + "=" + valueTextFor(row.index));
        ASSERT_EQ(same.size(), 1u);
        EXPECT_EQ(same[0].index, row.index);
        EXPECT_EQ(same[0].value, writes[0].value);
    }
    EXPECT_EQ(valueOf("step7=off"), 0.0f);
    EXPECT_EQ(valueOf("step16=x"), 1.0f);
    EXPECT_EQ(valueOf("tempo-normalized=0.35"), 0.35f);
    // Step names count from 1 and indices from 0, so offset 6 is step7.
    EXPECT_EQ(parameters::readableSetting(kParamStepOn + 6, 1.0f), "step7=on");
}

// The fuzzer's dictionary knows every key the parser takes: each symbol's
// letters (a step number follows "step", "volume" and "pan").
TEST(ToolSettings, TheFuzzDictionaryHoldsEveryKey) {
    std::ifstream file(std::string(PULSETRAIL_SOURCE_DIR) + "/fuzz/dictionaries/set_value.dict");
    ASSERT_TRUE(file) << "no fuzz/dictionaries/set_value.dict";
    std::set<std::string> entries;
    // Keeps only lines that are wholly one quoted text, without the quotes. The size test comes
    // first, so front() and back() are not called on an empty line, and "" is skipped.
    for (std::string line; std::getline(file, line);)
        if (line.size() > 2 && line.front() == '"' && line.back() == '"')
            entries.insert(line.substr(1, line.size() - 2));
    for (const ParameterDescription& row : kParameterTable) {
        std::string key = parameters::settingKey(row.index);
        // Cuts the trailing digits, so volume1 to volume16 all need the one entry volume; a key
        // without a number stays whole.
        key.erase(key.find_last_not_of("0123456789") + 1);
        EXPECT_TRUE(entries.count(key)) << "the dictionary lacks \"" << key << "\"";
    }
}

}  // namespace

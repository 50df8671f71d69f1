// The settings the tool prints (info's "set as", edit's closing line) read as a
// musician writes them and still give back exactly the value they stand for,
// for every parameter and any value in its range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "parameters/Parameters.h"
#include "tests/tools/ToolRun.h"
#include "tools/ParameterTable.h"
#include "tools/ReadableSettings.h"

namespace {

// A small generator with a fixed seed, so a failing value turns up again on the next run. Results
// depend on the order of the draws: adding one shifts all that follow.
class Values {
public:
    explicit Values(unsigned seed) : state(seed) {}
    float unit() {
        // The multiplication is meant to overflow; unsigned arithmetic wraps, and that is part of
        // the sequence.
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits of a 32-bit state, which a float holds exactly. The result can
        // be 0 but stays below 1: a state of 0x80000000 gives 0.5.
        return static_cast<float>((state >> 8) / 16777216.0);
    }

private:
    unsigned state;
};

// Values every parameter can hold: ends, simple fractions, the editor's
// steps, and arbitrary floats in the parameter's range.
std::vector<float> valuesFor(std::int32_t index, Values& random) {
    double low = 0.0;
    double high = 1.0;
    if (index == kParamTempo) low = 50.0, high = 250.0;
    if (index == kParamSelection) high = 57.0;
    if (index == kParamShuffle) high = static_cast<double>(0.99f);
    // The order and number matter to callers that pick by position: two ends, eight shares, then
    // 60 random values, 70 in all.
    std::vector<float> values{static_cast<float>(low), static_cast<float>(high)};
    // The shares are fractions of the range, not values: 0.5 means 150 for the tempo. 29/99 of the
    // shuffle's 0.99 comes to about 0.29, a whole percentage, while 1e-7 lands just above the
    // lower end.
    for (double share : {0.5, 0.25, 1.0 / 3.0, 0.999, 1e-7, 29.0 / 99.0, 0.8, 0.01})
        values.push_back(static_cast<float>(low + share * (high - low)));
    for (int i = 0; i < 60; ++i) values.push_back(static_cast<float>(low + random.unit() * (high - low)));
    return values;
}

TEST(ReadableSettings, EveryParameterAndValueComesBackExactly) {
    Values random(17);
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        for (float value : valuesFor(index, random)) {
            std::string setting = parameters::readableSetting(index, value);
            SCOPED_TRACE(setting);
            std::vector<parameters::Write> writes = parameters::parseSetting(setting);
            // One setting must give one write; stopping here also keeps the accesses below within
            // the vector.
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].index, index);
            // Compares without a tolerance: the printed text must carry enough digits to restore
            // the very same float.
            EXPECT_EQ(writes[0].value, value) << "index " << index;
        }
    }
}

TEST(ReadableSettings, TheFormsAreTheEditorsUnits) {
    // Lets the parser supply the float for a text, so a case asks whether that value prints in the
    // same form again. The text must parse to at least one write, since the first is taken
    // unchecked.
    auto valueOf = [](const std::string& setting) { return parameters::parseSetting(setting)[0].value; };
    struct Case {
        std::int32_t index;
        float value;
        const char* setting;
    };
    // Pan and volume of a step lie two indices apart from those of the next, so step 5's pan is at
    // + 2 * 4 and step 3's volume at + 2 * 2. The time is parsed without a unit but printed with
    // "s", and the selection is printed under its number.
    const Case cases[] = {
        {kParamTempo, 100.0f, "tempo=100"},
        {kParamTempo, valueOf("tempo=97.4"), "tempo=97.4"},
        {kParamFeedback, valueOf("feedback=29%"), "feedback=29%"},
        {kParamFeedback, 0.25f, "feedback=0.25"},
        {kParamFeedback, valueOf("feedback=28.45%"), "feedback=28.45%"},
        {kParamSampleTime, valueOf("sample-time=0.18"), "sample-time=0.18s"},
        {kParamStepPan + 2 * 4, valueOf("pan5=L60"), "pan5=L60"},
        {kParamStepPan + 2 * 4, valueOf("pan5=R12.5"), "pan5=R12.5"},
        {kParamStepPan, 0.5f, "pan1=C"},
        {kParamStepVolume + 2 * 2, 0.8f, "volume3=0.8"},
        {kParamStepLength, valueOf("step-length=3/16"), "step-length=3/16"},
        {kParamShuffle, 0.99f, "shuffle=99%"},
        {kParamSelection, 55.0f, "49=55"},
    };
    for (const Case& c : cases) EXPECT_EQ(parameters::readableSetting(c.index, c.value), c.setting);
}

TEST(ReadableSettings, TheChangesTurnOneSetOfValuesIntoTheOther) {
    Values random(5);
    for (int take = 0; take < 50; ++take) {
        std::vector<float> from(static_cast<std::size_t>(kParameterCount));
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            std::vector<float> candidates = valuesFor(i, random);
            // The factor must match the 70 values returned by valuesFor. As unit stays below 1,
            // the position runs from 0 to 69.
            from[static_cast<std::size_t>(i)] = candidates[static_cast<std::size_t>(random.unit() * 70.0f)];
        }
        // Steps are the first parameters, so the step number serves as the index. The comparison
        // gives exactly 0 or 1 in place of the arbitrary value drawn above.
        for (int step = 0; step < kStepCount; ++step) from[static_cast<std::size_t>(step)] = random.unit() < 0.5f;
        std::vector<float> to = from;
        for (std::int32_t i = 0; i < kParameterCount; ++i) {
            // These four keep their starting values, so a change that wrote something else to them
            // would show in the comparison below.
            if (i == kParamValue || i == kParamSelection || i == kParamTempoNorm || i == kParamSelected) continue;
            // Position 20 is past the ten fixed values, so this is one of the random ones. About
            // three in ten parameters get one; the steps are drawn anew right after.
            if (random.unit() < 0.3f) to[static_cast<std::size_t>(i)] = valuesFor(i, random)[20];
            // A step written by a host that is neither on nor off, now and then.
            if (isStepOn(i)) to[static_cast<std::size_t>(i)] = take % 7 == 0 && i == 3 ? 0.7f : random.unit() < 0.5f;
        }
        std::vector<std::string> changes = parameters::readableChanges(from, to);
        // Applies the changes in the order given, starting from the old values. A parameter left
        // out, or one changed needlessly to another value, makes the result differ.
        std::vector<float> applied = from;
        for (const std::string& change : changes)
            for (const parameters::Write& write : parameters::parseSetting(change))
                applied[static_cast<std::size_t>(write.index)] = write.value;
        EXPECT_EQ(applied, to) << testing::PrintToString(changes);
        EXPECT_EQ(parameters::readableChanges(to, to), std::vector<std::string>{});
        bool stepsChanged = false;
        for (int step = 0; step < kStepCount; ++step)
            stepsChanged |= from[static_cast<std::size_t>(step)] != to[static_cast<std::size_t>(step)];
        // Steps that are each on or off change as one pattern, first.
        if (stepsChanged && take % 7 != 0) {
            ASSERT_FALSE(changes.empty());
            // A search backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(changes.front().rfind("steps=", 0), 0u) << changes.front();
        }
    }
}

// What info prints as "set as", given back to the plug-in, reads back the same.
TEST(ReadableSettings, InfosSettingsGiveThePluginTheSameValues) {
    const std::vector<std::string> odd{
        "--set", "feedback=0.2",     "--set", "sample-time=0.183", "--set", "pan3=0.31",    "--set", "tempo=97.35",
        "--set", "volume7=0.123456", "--set", "step-length=0.3",   "--set", "shuffle=12.5%"};
    std::vector<std::string> first{"info", "--plugin", PULSETRAIL_PLUGIN_PATH, "--preset", "factory", "--program", "5"};
    first.insert(first.end(), odd.begin(), odd.end());
    ToolResult before = runTool(first);
    ASSERT_EQ(before.exitCode, 0) << before.err;
    auto rows = [](const std::string& info) {
        std::map<int, std::pair<std::string, std::string>> found;  // index: value, set as
        // Starts at the table's heading, which must be present: substr throws when find comes back
        // empty-handed. The heading line is then dropped and rows are read up to the first blank
        // line.
        std::istringstream lines(info.substr(info.find("  index")));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line) && !line.empty()) {
            std::istringstream words(line);
            int index = 0;
            std::string word, value, setAs;
            words >> index;
            // name words, then the value, then the setting
            std::vector<std::string> all;
            while (words >> word) all.push_back(word);
            // Names can be several words long, so the columns cannot be counted. The value is the
            // first word with a decimal point that is directly followed by a word with an equals
            // sign.
            for (std::size_t i = 0; i + 1 < all.size(); ++i)
                if (all[i].find('.') != std::string::npos && all[i + 1].find('=') != std::string::npos) {
                    value = all[i];
                    setAs = all[i + 1];
                    break;
                }
            found[index] = {value, setAs};
        }
        return found;
    };
    auto firstRows = rows(before.out);
    ASSERT_EQ(firstRows.size(), static_cast<std::size_t>(kParameterCount));
    // No preset or program is named this time, so the values have to come from the settings handed
    // back.
    std::vector<std::string> again{"info", "--plugin", PULSETRAIL_PLUGIN_PATH};
    for (const auto& [index, row] : firstRows) {
        // These three are not handed back, while the selection is.
        if (index == kParamValue || index == kParamSelected || index == kParamTempoNorm) continue;
        again.insert(again.end(), {"--set", row.second});
    }
    ToolResult after = runTool(again);
    ASSERT_EQ(after.exitCode, 0) << after.err;
    auto secondRows = rows(after.out);
    // 50 reads the tempo as it was written (97.35), 54 as it plays (97.4): the
    // tempo given back is the one that plays.
    for (const auto& [index, row] : firstRows)
        if (index != kParamValue && index != kParamTempoNorm) {
            // Compares the printed text, not floats. The selected value is checked too, although
            // it was not handed back, so it has to follow from the other settings. A row absent
            // from the second table reads as an empty text here.
            EXPECT_EQ(secondRows[index].first, row.first) << "parameter " << index;
        }
}

}  // namespace

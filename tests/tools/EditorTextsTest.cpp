// The tool prints the editor's texts: for every value the text of `pulsetrail
// info` is the text the control draws, less the blanks that pad it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "controls/PanCell.h"
#include "controls/ParamSlider.h"
#include "controls/ShuffleDisplay.h"
#include "controls/StepLengthDisplay.h"
#include "controls/VolumeCell.h"
#include "parameters/Parameters.h"
#include "tests/tools/ToolRun.h"
#include "tools/ParameterTable.h"

namespace {

using Formatter = void (*)(float, char*, std::size_t);

std::string withoutBlanks(Formatter format, float value) {
    char text[64];
    format(value, text, sizeof text);
    std::string shown = text;
    shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
    return shown;
}

// What `pulsetrail info` shows for parameter `index` holding `value`.
std::string toolText(std::int32_t index, float value) {
    std::vector<float> values(kParameterCount, 0.0f);
    values[static_cast<std::size_t>(index)] = value;
    std::string text = parameters::shownAs(index, values);
    // The sensitivity adds the onset threshold after the slider's number.
    if (index == kParamSensitivity) text = text.substr(0, text.find(' '));
    // The tempo parameter adds its unit.
    if (index == kParamTempo && text.size() > 4 && text.compare(text.size() - 4, 4, " BPM") == 0)
        text.resize(text.size() - 4);
    return text;
}

struct Shown {
    const char* what;
    std::int32_t index;
    Formatter control;
    float low, high;
};

const Shown kShown[] = {
    {"VOL cell", kParamStepVolume, &VolumeCell::formatText, 0.0f, 1.0f},
    {"PAN cell", kParamStepPan + 2 * 7, &PanCell::formatText, 0.0f, 1.0f},
    {"shuffle box", kParamShuffle, &ShuffleDisplay::formatText, 0.0f, 0.99f},
    {"step-length box", kParamStepLength, &StepLengthDisplay::formatText, 0.0f, 1.0f},
    {"SAMPLE (t) box", kParamSampleTime, kSampleTimeSlider.formatValue, 0.0f, 1.0f},
    {"FEEDBACK box", kParamFeedback, kFeedbackSlider.formatValue, 0.0f, 1.0f},
    {"DYNASENS box", kParamSensitivity, kSensitivitySlider.formatValue, 0.0f, 1.0f},
    {"BPM box", kParamTempo, kTempoSlider.formatValue, 50.0f, 250.0f},
};

// The first float above `below` whose control text differs from that of
// `below`, for two floats of different texts with `below` < `above`.
float firstChange(Formatter control, float below, float above) {
    const std::string before = withoutBlanks(control, below);
    while (std::nextafter(below, above) != above) {
        const float middle = below + (above - below) / 2.0f;
        const float probe = middle > below && middle < above ? middle : std::nextafter(below, above);
        if (withoutBlanks(control, probe) == before)
            below = probe;
        else
            above = probe;
    }
    return above;
}

// A grid of 2^18 steps over the range, and at every change of text on the
// grid the exact float where it changes and its two neighbours: the points
// where a copy computed at another precision would read differently.
TEST(EditorTexts, TheToolShowsWhatTheControlDrawsForEveryValue) {
    constexpr int kGrid = 1 << 18;
    for (const Shown& shown : kShown) {
        int mismatches = 0;
        int changes = 0;
        auto check = [&](float value) {
            const std::string expected = withoutBlanks(shown.control, value);
            const std::string actual = toolText(shown.index, value);
            if (expected != actual && ++mismatches <= 5)
                ADD_FAILURE() << shown.what << " at " << value << ": the editor shows \"" << expected
                              << "\", the tool \"" << actual << "\"";
        };
        float previous = shown.low;
        check(previous);
        for (int i = 1; i <= kGrid; ++i) {
            const float value = static_cast<float>(static_cast<double>(shown.low) +
                                                   (static_cast<double>(shown.high) - shown.low) * i / kGrid);
            check(value);
            if (withoutBlanks(shown.control, value) != withoutBlanks(shown.control, previous)) {
                ++changes;
                const float edge = firstChange(shown.control, previous, value);
                check(edge);
                check(std::nextafter(edge, shown.low));
                check(std::nextafter(edge, shown.high));
            }
            previous = value;
        }
        EXPECT_EQ(mismatches, 0) << shown.what;
        EXPECT_GT(changes, 50) << shown.what << ": the sweep saw too few texts to mean anything";
    }
}

// Once two copies disagreed here: the cell computes in single precision.
TEST(EditorTexts, InfoPrintsThePanCellsText) {
    const float value = 0.00252522551f;
    EXPECT_EQ(withoutBlanks(&PanCell::formatText, value), "L98");
    EXPECT_EQ(parameters::panText(value), "L98");
    ToolResult result = runTool({"info", "--set", "pan1=0.00252522551"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Pan 1 "), std::string::npos) << result.out;
    const std::size_t row = result.out.find("Pan 1 ");
    const std::string line = result.out.substr(row, result.out.find('\n', row) - row);
    EXPECT_EQ(line.substr(line.size() - 3), "L98") << line;
}

}  // namespace

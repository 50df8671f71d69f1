// The texts the controls write, for the values that matter to a reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "controls/PanCell.h"
#include "controls/ParamSlider.h"
#include "controls/ShuffleDisplay.h"
#include "controls/StepLengthDisplay.h"
#include "controls/VolumeCell.h"

namespace {

using Formatter = void (*)(float, char*, std::size_t);

// The buffer is filled with '#' first, so the terminator that ends the returned string has to come
// from the formatter and not from a zero byte that happened to be there.
std::string textOf(Formatter format, float value) {
    char text[64];
    std::memset(text, '#', sizeof text);
    format(value, text, sizeof text);
    return text;
}

struct TextCase {
    const char* what;
    Formatter format;
    float value;
    const char* text;
};

// A step length is shown through a selector, 86 * value + 1.5 cut to a whole number: 0.2 gives
// 18.7, so selector 18 and "18/16T"; 0.5 gives 44.5, so selector 44, the fourth of the "16." row.
// The pan cases pin both sides of the centre: 0.495 still reads "C", while 0.49 and 0.51 already
// show a side.
TEST(ControlText, ShowsEachValueAsThePanelPrintsIt) {
    const TextCase cases[] = {
        {"BPM lowest", kTempoSlider.formatValue, 50.0f, "50.0"},
        {"BPM highest", kTempoSlider.formatValue, 250.0f, "250.0"},
        {"BPM tenths", kTempoSlider.formatValue, 120.1f, "120.1"},
        {"SAMPLE (t) at 0", kSampleTimeSlider.formatValue, 0.0f, "0.100s"},
        {"SAMPLE (t) at 1", kSampleTimeSlider.formatValue, 1.0f, "8.000s"},
        {"FEEDBACK at 0 pads", kFeedbackSlider.formatValue, 0.0f, " 0%"},
        {"FEEDBACK at 1", kFeedbackSlider.formatValue, 1.0f, "99%"},
        {"DYNASENS at 0 pads", kSensitivitySlider.formatValue, 0.0f, " 0"},
        {"DYNASENS at 1", kSensitivitySlider.formatValue, 1.0f, "99"},
        {"volume 0 pads", &VolumeCell::formatText, 0.0f, " 0"},
        {"volume 1", &VolumeCell::formatText, 1.0f, "99"},
        {"volume 0.5", &VolumeCell::formatText, 0.5f, "50"},
        {"pan centre", &PanCell::formatText, 0.5f, "C"},
        {"pan just left of centre", &PanCell::formatText, 0.495f, "C"},
        {"pan 0.49 is outside the centre", &PanCell::formatText, 0.49f, "L 2"},
        {"pan 0.51 is outside the centre", &PanCell::formatText, 0.51f, "R 2"},
        {"pan full left", &PanCell::formatText, 0.0f, "L99"},
        {"pan full right", &PanCell::formatText, 1.0f, "R99"},
        {"shuffle 0 pads", &ShuffleDisplay::formatText, 0.0f, " 0%"},
        {"shuffle 0.5", &ShuffleDisplay::formatText, 0.5f, "50%"},
        {"shuffle at its top", &ShuffleDisplay::formatText, 0.99f, "98%"},
        {"step length 0", &StepLengthDisplay::formatText, 0.0f, " 1/16T"},
        {"step length 0.2", &StepLengthDisplay::formatText, 0.2f, "18/16T"},
        {"step length 0.5", &StepLengthDisplay::formatText, 0.5f, " 4/16."},
        {"step length 1", &StepLengthDisplay::formatText, 1.0f, " 2/4."},
        {"step length default", &StepLengthDisplay::formatText, 0.82558f, " 2/8."},
    };
    for (const TextCase& c : cases) EXPECT_EQ(textOf(c.format, c.value), c.text) << c.what;
}

// Every selector's text, at the value in the middle of its span: each row of the
// note table counts its multiples from 1.
TEST(ControlText, StepLengthNamesEveryRowOfTheNoteTable) {
    // The rows must follow on from each other without a gap, from selector 1 to 87, because the
    // loops below visit exactly the selectors they name.
    struct Row {
        int first, last;
        const char* note;
    };
    const Row rows[] = {{1, 24, "16T"}, {25, 40, "16"}, {41, 50, "16."}, {51, 62, "8T"}, {63, 70, "8"},
                        {71, 75, "8."}, {76, 81, "4T"}, {82, 85, "4"},   {86, 87, "4."}};
    for (const Row& row : rows) {
        for (int selector = row.first; selector <= row.last; ++selector) {
            // This undoes the display's formula so that the value falls in the middle of the
            // selector's span, where rounding to float cannot tip it into a neighbour: selector 44
            // gives 43 / 86 = 0.5, and 86 * 0.5 + 1.5 = 44.5 is cut back to 44.
            const float value = static_cast<float>((selector - 1) / 86.0);
            char expected[16];
            std::snprintf(expected, sizeof expected, "%2d/%s", selector - row.first + 1, row.note);
            const std::string text = textOf(&StepLengthDisplay::formatText, value);
            EXPECT_EQ(text, expected) << "selector " << selector;
            // Two digits, the slash and the longest note name, as in "24/16T", make six
            // characters.
            EXPECT_LE(text.size(), 6u) << "selector " << selector;
        }
    }
}

// The display works the selector out in double precision, so a value a few
// millionths below a boundary shows the lower selector.
TEST(ControlText, StepLengthJustBelowABoundaryShowsTheLowerSelector) {
    // Selector 2 begins where 86 * value + 1.5 reaches 2, at 0.5 / 86. The nearest float lies
    // slightly under that, which the assertion checks before the texts are compared. In single
    // precision the sum would round up to 2.0 and give selector 2; the next float up has to give
    // it in either precision.
    const float nearHalfStep = static_cast<float>(0.5 / 86.0);
    ASSERT_LT(86.0 * static_cast<double>(nearHalfStep) + 1.5, 2.0);
    EXPECT_EQ(textOf(&StepLengthDisplay::formatText, nearHalfStep), " 1/16T");
    EXPECT_EQ(textOf(&StepLengthDisplay::formatText, std::nextafter(nearHalfStep, 1.0f)), " 2/16T");
}

}  // namespace

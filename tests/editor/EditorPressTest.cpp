// Presses on every kind of control, driven through the editor's window with a
// scripted pointer: what the effect keeps and what the host is told.
#include <gtest/gtest.h>

#include "parameters/Parameters.h"
#include "tests/editor/EditorFixture.h"

namespace {

struct Automation {
    std::int32_t index;
    float value;
};

void expectAutomations(const std::vector<HostCall>& calls, const std::vector<Automation>& expected) {
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls[i].index, expected[i].index) << "automation " << i;
        EXPECT_EQ(calls[i].option, expected[i].value) << "automation " << i;
    }
}

constexpr float kUnitsPerPixel = 1.0f / 139.0f;
float sliderValue(int pixelsAboveBottom) { return static_cast<float>(pixelsAboveBottom) * kUnitsPerPixel; }

using EditorPress = EditorTest;

TEST_F(EditorPress, StepButtonSwitchesItsStepAndTellsTheHost) {
    const Picture lit = loadPicture(103);
    const Picture dark = loadPicture(104);
    const int left = 76 + 30 * 3;
    EXPECT_TRUE(shows(dark, left, 193, 0x0000FFFF));

    EXPECT_EQ(press(left + 5, 200), 0) << "a step button acts on the press and returns";
    expectAutomations(automations(), {{3, 1.0f}});
    EXPECT_EQ(get(3), 1.0f);
    EXPECT_TRUE(shows(lit, left, 193, 0x0000FFFF));
    EXPECT_EQ(get(kParamSelection), 16.0f) << "a step button is never selected";

    host.calls.clear();
    press(left + 5, 200);
    expectAutomations(automations(), {{3, 0.0f}});
    EXPECT_EQ(get(3), 0.0f);
    EXPECT_TRUE(shows(dark, left, 193, 0x0000FFFF));
}

// The button writes the opposite of what it shows, not of a fresh reading.
TEST_F(EditorPress, StepButtonActsOnWhatItShows) {
    set(5, 1.0f);  // the host switches the step on; no idle has come yet
    press(76 + 30 * 5 + 5, 200);
    expectAutomations(automations(), {{5, 1.0f}});
    EXPECT_EQ(get(5), 1.0f);
    EXPECT_TRUE(shows(loadPicture(103), 76 + 30 * 5, 193, 0x0000FFFF));
}

// Column top 29: the bottom of the travel is 179, the top 40.
TEST_F(EditorPress, SliderColumnFollowsThePointerWithinItsTravel) {
    press(400, 110, {{0, -10}, {0, -10}, {0, -300}, {0, 400}});
    EXPECT_EQ(get(kParamSelection), 52.0f);
    // The press's own value (69 pixels above the bottom) is not reported; the
    // repeated position writes nothing; beyond the travel the value holds.
    expectAutomations(automations(), {{52, sliderValue(79)}, {52, sliderValue(139)}, {52, 0.0f}});
    EXPECT_EQ(get(52), 0.0f);
    EXPECT_TRUE(shows(loadPicture(105), 375, 29 + 144, 0x0000FFFF));
}

TEST_F(EditorPress, SliderColumnPressAloneSetsItsValueWithoutTellingTheHost) {
    press(190, 110);
    EXPECT_EQ(get(kParamSelection), 51.0f);
    EXPECT_EQ(get(51), sliderValue(69));
    EXPECT_TRUE(automations().empty());
}

// The BPM column moves the normalized tempo; its box edits beats per minute.
TEST_F(EditorPress, TempoSliderDrivesTheNormalizedTempoAndItsBoxTheBeats) {
    press(100, 110, {{0, -10}});
    EXPECT_EQ(get(kParamSelection), 54.0f);
    expectAutomations(automations(), {{50, sliderValue(79)}});

    host.calls.clear();
    set(kParamTempo, 120.0f);
    press(100, 12, {{0, -1}});
    expectAutomations(automations(), {{54, 120.0f + 0.1f}});
    EXPECT_NEAR(get(kParamTempo), 120.1f, 1e-4f);
}

// Any vertical movement between two polls is one step, whatever the distance.
TEST_F(EditorPress, ValueBoxStepsOncePerMovement) {
    const float start = get(52);
    const float down = start - 0.01f;
    const float upAgain = down + 0.01f;
    press(400, 12, {{0, 1}, {0, 1}, {0, -99}, {0, -99}});
    EXPECT_EQ(get(kParamSelection), 52.0f);
    expectAutomations(automations(), {{52, down}, {52, upAgain}});
    EXPECT_EQ(get(52), upAgain);
}

TEST_F(EditorPress, VolumeCellStepsWithVerticalMovement) {
    const float start = get(20);
    press(76 + 30 * 2 + 10, 220, {{0, -1}, {0, -6}, {0, -6}, {5, -6}, {0, 30}});
    EXPECT_EQ(get(kParamSelection), 20.0f);
    const float up1 = start + 0.01f;
    const float up2 = up1 + 0.01f;
    const float down = up2 - 0.01f;
    expectAutomations(automations(), {{20, up1}, {20, up2}, {20, down}});
}

TEST_F(EditorPress, PanCellStepsWithHorizontalMovementOnly) {
    const float start = get(17);
    press(80, 235, {{1, 0}, {1, -20}, {-5, -20}});
    EXPECT_EQ(get(kParamSelection), 17.0f);
    const float right = start + 0.01f;
    expectAutomations(automations(), {{17, right}, {17, right - 0.01f}});
}

TEST_F(EditorPress, DragGoesOnWhileTheRightButtonIsHeld) {
    const float start = get(20);
    const int polls =
        press(76 + 30 * 2 + 10, 220, {{0, -1}, {0, -2, false, true}, {0, -3, false, true}, {0, -3, true, true}});
    float expected = start;
    std::vector<Automation> steps;
    for (int i = 0; i < 3; ++i) {
        expected += 0.01f;
        steps.push_back({20, expected});
    }
    expectAutomations(automations(), steps);
    EXPECT_EQ(polls, 5) << "one poll per state, the last with both buttons up";
}

// The host is told the index the knob changes, not 48.
TEST_F(EditorPress, KnobTurnsTheSelectedParameterAndTellsTheHostItsIndex) {
    ASSERT_EQ(get(kParamSelection), 16.0f);
    const float start = get(16);
    press(299, 123, {{0, -10}, {0, -10}, {0, -5}});
    EXPECT_EQ(get(kParamSelection), 16.0f) << "the knob leaves the selection alone";
    const float first = start + 0.02f * 10.0f;
    const float second = first + 0.02f * -5.0f;
    EXPECT_EQ(get(16), second);
    expectAutomations(automations(), {{16, first}, {16, second}});
}

TEST_F(EditorPress, KnobStopsAtTheTopAndStartsAgainFromWhatTheEffectKept) {
    set(16, 0.95f);
    press(299, 123, {{0, -10}, {0, -5}});
    EXPECT_EQ(get(16), 1.0f + 0.02f * -5.0f);
}

TEST_F(EditorPress, KnobChangesNothingWhileASliderIsSelected) {
    press(400, 12);  // selects FEEDBACK
    const float feedback = get(52);
    host.calls.clear();
    press(299, 123, {{0, -20}});
    EXPECT_EQ(get(52), feedback);
    EXPECT_EQ(get(kParamValue), 0.0f);
    EXPECT_TRUE(automations().empty());
}

TEST_F(EditorPress, ShuffleBoxStepsOncePerMovement) {
    press(30, 12, {{0, -1}, {0, -3}, {0, -3}, {0, 1}});
    EXPECT_EQ(get(kParamSelection), 55.0f);
    const float up1 = 0.0f + 0.01f;
    const float up2 = up1 + 0.01f;
    expectAutomations(automations(), {{55, up1}, {55, up2}, {55, up2 - 0.01f}});
}

// The step-length box steps only once the pointer is more than 4 pixels from
// where it last stepped; smaller movements add up against that reference.
TEST_F(EditorPress, StepLengthBoxIgnoresMovementsOfFourPixels) {
    const float start = get(kParamStepLength);
    press(560, 12, {{0, -3}, {0, -6}, {0, -10}, {0, -6}, {0, -2}});
    EXPECT_EQ(get(kParamSelection), 56.0f);
    expectAutomations(automations(), {{56, start + 0.01f}});

    host.calls.clear();
    press(560, 12, {{0, 4}, {0, 0}, {0, -4}, {0, 0}});
    EXPECT_TRUE(automations().empty());
}

}  // namespace

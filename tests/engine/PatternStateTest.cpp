// Tempo, lengths and step-length arithmetic at 44100 samples per second.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/PatternState.h"

namespace {

// Checks the arithmetic of PatternState through its setters and getters, at 44100 samples per
// second. Most tests walk a table of written values and the results they should give, with
// not-a-number, infinite and out-of-range inputs beside ordinary ones. Expected values are
// compared exactly, apart from the step factors in one table. No test shares a PatternState with
// another, but some run a whole table through one object, so there a row also shows that a write
// replaces what the row before it left.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

struct TempoCase {
    float normalized;
    // The tempo runs linearly from 50 to 250 over the normalized range 0 to 1: 0.35 gives 50 +
    // 0.35 * 200 = 120. Not-a-number ends at the bottom, like a negative value.
    float bpm;
    float sixteenth;
    // A bar is sixteen sixteenths. At 120 BPM a beat is 22050 samples, a sixteenth 5512.5 and a
    // bar 88200.
    std::int32_t bar;
};

TEST(PatternStateTempo, NormalizedTempoGivesTenthsAndFractionalLengths) {
    const TempoCase cases[] = {
        {0.0f, 50.0f, 13230.0f, 211680}, {1.0f, 250.0f, 2646.0f, 42336},   {0.5f, 150.0f, 4410.0f, 70560},
        {0.35f, 120.0f, 5512.5f, 88200}, {-3.0f, 50.0f, 13230.0f, 211680}, {kNan, 50.0f, 13230.0f, 211680},
        {7.0f, 250.0f, 2646.0f, 42336},
    };
    for (const TempoCase& c : cases) {
        PatternState pattern(44100.0f);
        pattern.setTempoNormalized(c.normalized);
        EXPECT_EQ(pattern.tempoBpm(), c.bpm) << c.normalized;
        EXPECT_EQ(pattern.sixteenthLength(), c.sixteenth) << c.normalized;
        EXPECT_EQ(pattern.barLength(), c.bar) << c.normalized;
    }
}

TEST(PatternStateTempo, BpmIsQuantizedToTenthsThroughTheNormalizedTempo) {
    const struct {
        float written;
        float bpm;
        // Not-a-number in this column marks a row whose normalized tempo is not checked, because
        // it rounds to no tidy decimal.
        float normalized;
    } cases[] = {
        {120.0f, 120.0f, 0.35f}, {300.0f, 250.0f, 1.0f},  {10.0f, 50.0f, 0.0f},         {kNan, 50.0f, 0.0f},
        {250.0f, 250.0f, 1.0f},  {133.33f, 133.3f, kNan}, {133.37f, 133.400009f, kNan}, {50.04f, 50.0f, kNan},
        {99.95f, 100.0f, kNan},  {99.94f, 99.9f, kNan},
    };
    // 1334 x 0.1f rounds to the float just above 133.4f: the tenths are formed
    // by that product, not by the nearest float to each decimal.
    EXPECT_NE(133.400009f, 133.4f);
    for (const auto& c : cases) {
        PatternState pattern(44100.0f);
        pattern.setTempoBpm(c.written);
        EXPECT_EQ(pattern.tempoBpm(), c.bpm) << c.written;
        if (!std::isnan(c.normalized)) {
            EXPECT_EQ(pattern.tempoNormalized(), c.normalized) << c.written;
        }
    }
    PatternState pattern(44100.0f);
    pattern.setTempoBpm(120.0f);
    EXPECT_EQ(pattern.sixteenthLength(), 5512.5f);  // kept fractional
    // Sixteen sixteenths cut to whole samples would give 16 * 5512 = 88192, so 88200 shows that
    // the fraction still counts when the bar is formed.
    EXPECT_EQ(pattern.barLength(), 88200);
}

TEST(PatternStateSettings, SettersClampAndStore) {
    PatternState pattern(44100.0f);
    const struct {
        const char* what;
        // Pointers to members let one loop cover settings that have different setters and getters;
        // `what` names the failing row.
        void (PatternState::*set)(float);
        float (PatternState::*get)() const;
        float written;
        float read;
    } cases[] = {
        {"feedback above", &PatternState::setFeedback, &PatternState::feedback, 1.5f, 1.0f},
        {"feedback nan", &PatternState::setFeedback, &PatternState::feedback, kNan, 0.0f},
        {"feedback in range", &PatternState::setFeedback, &PatternState::feedback, 0.3f, 0.3f},
        {"sensitivity below", &PatternState::setSensitivity, &PatternState::sensitivity, -0.1f, 0.0f},
        {"sensitivity", &PatternState::setSensitivity, &PatternState::sensitivity, 0.02f, 0.02f},
        {"shuffle top is 0.99", &PatternState::setShuffle, &PatternState::shuffle, 1.0f, 0.99f},
        {"shuffle 0.995", &PatternState::setShuffle, &PatternState::shuffle, 0.995f, 0.99f},
        {"shuffle nan", &PatternState::setShuffle, &PatternState::shuffle, kNan, 0.0f},
        {"sample time above", &PatternState::setSampleTime, &PatternState::sampleTime, 2.0f, 1.0f},
        {"step length below", &PatternState::setStepLength, &PatternState::stepLength, -1.0f, 0.0f},
        {"tempo infinite", &PatternState::setTempoNormalized, &PatternState::tempoNormalized,
         std::numeric_limits<float>::infinity(), 1.0f},
    };
    // The rows share one pattern, so their order tells something: feedback stands at 1 when
    // not-a-number is written and reads 0 afterwards, which shows that the value is replaced and
    // not ignored.
    for (const auto& c : cases) {
        (pattern.*c.set)(c.written);
        EXPECT_EQ((pattern.*c.get)(), c.read) << c.what;
    }
}

TEST(PatternStateSteps, OnlyExactlyOneSwitchesAStepOnAndVolumesAndPansClamp) {
    PatternState pattern(44100.0f);
    const struct {
        float written;
        float read;
    } onCases[] = {{1.0f, 1.0f}, {0.999f, 0.0f}, {1.0001f, 0.0f}, {2.0f, 0.0f}, {kNan, 0.0f}, {0.0f, 0.0f}};
    // Step 7 is on after the first row, so the 0.999 row also shows that a value close to one
    // switches a running step off.
    for (const auto& c : onCases) {
        pattern.setStepOn(7, c.written);
        EXPECT_EQ(pattern.stepOn(7), c.read) << c.written;
    }
    pattern.setStepVolume(3, 1.5f);
    pattern.setStepPan(3, -0.2f);
    pattern.setStepVolume(4, kNan);
    pattern.setStepPan(4, 0.25f);
    EXPECT_EQ(pattern.stepVolume(3), 1.0f);
    EXPECT_EQ(pattern.stepPan(3), 0.0f);
    EXPECT_EQ(pattern.stepVolume(4), 0.0f);
    EXPECT_EQ(pattern.stepPan(4), 0.25f);
    // The selection is not held to the 0 to 1 range of volumes and pans.
    pattern.setSelection(52);
    EXPECT_EQ(pattern.selection(), 52.0f);
}

TEST(PatternStateSteps, TimingOffsetTable) {
    // The shuffle scales these before they move a step: a positive entry makes it late, a negative
    // one early, and at shuffle 0 the table has no effect.
    const float expected[16] = {0.0f,    0.0387f,  0.0309f, -0.09192f, 0.04639f, -0.01546f, 0.0805f, -0.0687f,
                                0.0472f, -0.0232f, 0.047f,  -0.0163f,  0.0464f,  -0.0533f,  0.0851f, -0.0541f};
    PatternState pattern(44100.0f);
    for (int step = 0; step < 16; ++step) EXPECT_EQ(pattern.timingOffset(step), expected[step]) << step;
}

TEST(PatternStateCapture, SampleTimeGivesCaptureLengths) {
    const struct {
        float time;
        // Lengths run linearly from 0.1 to 8 seconds and are cut to whole samples: 0.17722 gives
        // 4410 + 0.17722 * 348390 = 66151.68, hence 66151.
        std::int32_t samples;
    } cases[] = {{0.0f, 4410}, {1.0f, 352800}, {0.5f, 178605}, {0.17722f, 66151}, {kNan, 4410}, {3.0f, 352800}};
    for (const auto& c : cases) {
        PatternState pattern(44100.0f);
        pattern.setSampleTime(c.time);
        EXPECT_EQ(pattern.sampleLength(), c.samples) << c.time;
    }
}

// One row per note value: its first and last selector and the multiple k of
// each; x = (s - 1) / 86 selects s exactly.
struct Row {
    int first, last, base;
    // The step length as a share of a bar is (s - base) / divisor, so selector 18 gives 18 / 24 =
    // 0.75.
    float divisor;
};
// Each row begins one above the last selector of the row before, so the loops below visit 1 to 87
// without gap or overlap.
constexpr Row kRows[] = {
    {1, 24, 0, 24.0f},      {25, 40, 24, 16.0f}, {41, 50, 40, 10.66667f}, {51, 62, 50, 12.0f},    {63, 70, 62, 8.0f},
    {71, 75, 70, 5.33333f}, {76, 81, 75, 6.0f},  {82, 85, 81, 4.0f},      {86, 87, 85, 2.66667f},
};

TEST(PatternStateStepLength, EverySelectorPicksItsRowAndMultiple) {
    PatternState pattern(44100.0f);
    pattern.setTempoBpm(120.0f);
    for (const Row& row : kRows) {
        for (int s = row.first; s <= row.last; ++s) {
            pattern.setStepLength(static_cast<float>((s - 1) / 86.0));
            // The quotient is formed in double and narrowed once. Dividing in float could differ
            // in the last bit and fail the exact comparison.
            const float factor = static_cast<float>((s - row.base) / static_cast<double>(row.divisor));
            EXPECT_EQ(pattern.stepFactor(), factor) << "selector " << s;
            EXPECT_EQ(pattern.stepLengthSamples(), static_cast<std::int32_t>(88200.0 * factor)) << s;
        }
    }
}

TEST(PatternStateStepLength, SamplesAtTheEdges) {
    const struct {
        float bpm;
        // The selector is the nearest whole number to 1 + 86 * stepLength: 0.82558 gives 71.99988
        // and selects 72, while 0.2 gives 18.2 and selects 18.
        float stepLength;
        float factor;
        std::int32_t samples;
    } cases[] = {
        {120.0f, 0.0f, 1.0f / 24.0f, 3675},      // one sixteenth triplet
        {120.0f, 0.2f, 0.75f, 66150},            // s = 18
        {120.0f, 1.0f, 0.7499990f, 66149},       // two dotted quarters, one short of three quarters
        {120.0f, 0.82558f, 0.37500024f, 33075},  // s = 72, two dotted eighths
        {120.0f, 0.5f, 0.37499988f, 33074},      // s = 44, four dotted sixteenths
        {50.0f, 23.0f / 86.0f, 1.0f, 211680},    // a whole bar at the slowest tempo
        {250.0f, 0.0f, 1.0f / 24.0f, 1764},      // the shortest delay
    };
    for (const auto& c : cases) {
        PatternState pattern(44100.0f);
        pattern.setTempoBpm(c.bpm);
        pattern.setStepLength(c.stepLength);
        // The factors in the table are shortened decimals, so a few units in the last place are
        // allowed here; the sample counts must still match exactly.
        EXPECT_FLOAT_EQ(pattern.stepFactor(), c.factor) << c.stepLength;
        EXPECT_EQ(pattern.stepLengthSamples(), c.samples) << c.bpm << " " << c.stepLength;
    }
}

TEST(PatternStateStepLength, StepLengthFollowsTheTempo) {
    PatternState pattern(44100.0f);
    pattern.setStepLength(0.82558f);
    pattern.setTempoBpm(60.0f);
    EXPECT_EQ(pattern.stepLengthSamples(), 66150);
    // The step length is not written again, so the halved result must come from combining the
    // stored step length with the new tempo.
    pattern.setTempoBpm(120.0f);
    EXPECT_EQ(pattern.stepLengthSamples(), 33075);
}

// A host may send anything; clamping it raises no exception, not even for a NaN.
TEST(PatternStateSettings, HostileValuesRaiseNoException) {
    const float inf = std::numeric_limits<float>::infinity();
    PatternState pattern(44100.0f);
    void (PatternState::*const setters[])(float) = {
        &PatternState::setTempoNormalized, &PatternState::setTempoBpm,    &PatternState::setSampleTime,
        &PatternState::setFeedback,        &PatternState::setSensitivity, &PatternState::setShuffle,
        &PatternState::setStepLength,
    };
    // The order matters at the end: the subnormal comes last because the check after the loop
    // reads it back.
    for (const float value : {kNan, -kNan, inf, -inf, FLT_MAX, -FLT_MAX, FLT_MIN / 4.0f}) {
        // The exception flags stay set until cleared, so without this one value's exception would
        // be blamed on those after it.
        std::feclearexcept(FE_ALL_EXCEPT);
        for (const auto set : setters) (pattern.*set)(value);
        pattern.setStepOn(2, value);
        pattern.setStepVolume(2, value);
        pattern.setStepPan(2, value);
        // Inexact and underflow are left out, since ordinary rounding and subnormal values may
        // raise them.
        EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0) << value;
    }
    EXPECT_EQ(pattern.stepVolume(2), FLT_MIN / 4.0f);  // the last value, a subnormal, kept as given
    pattern.setStepVolume(2, kNan);
    EXPECT_EQ(pattern.stepVolume(2), 0.0f);
}

}  // namespace

/*
 * Sums up a program's parameter values in one line of text. describeProgram first gathers the
 * steps that are on as taps, in the order they sound rather than the order of the step cells.
 * volumeShape and panShape then judge how neighbouring taps differ, so their words are right only
 * for a list in that order.
 */
#include "tools/ProgramDescription.h"

#include <cmath>
#include <cstdio>

#include "parameters/Parameters.h"
#include "tools/ParameterTable.h"

namespace {

// The pan cell shows the distance from the centre in 1/198ths; within this of
// the centre a tap counts as centred.
constexpr double kCentred = 5.0 / 198.0;

struct Tap {
    int step;  // 1..16
    float volume;
    float pan;
};

std::string volumeShape(const std::vector<Tap>& taps) {
    if (taps.size() < 2) return "";
    bool falling = true;
    bool rising = true;
    bool even = true;
    for (std::size_t i = 1; i < taps.size(); ++i) {
        falling &= taps[i].volume < taps[i - 1].volume;
        rising &= taps[i].volume > taps[i - 1].volume;
        even &= std::fabs(taps[i].volume - taps[0].volume) < 0.02f;
    }
    // Evenness is asked first because small steps can also fall or rise: 0.80, 0.79 reads as one
    // level, not as fading.
    return even ? " at one level" : falling ? " fading" : rising ? " rising" : " of varied levels";
}

std::string panShape(const std::vector<Tap>& taps) {
    int left = 0;
    int right = 0;
    bool alternating = true;
    int lastSide = 0;
    for (const Tap& tap : taps) {
        double offset = tap.pan - 0.5;
        // The margin is about 0.025, so a pan of 0.52 still counts as centred and 0.53 as right.
        int side = offset < -kCentred ? -1 : offset > kCentred ? 1 : 0;
        left += side < 0 ? 1 : 0;
        right += side > 0 ? 1 : 0;
        // lastSide starts at 0, which lets a first tap on either side pass; a centred tap, or two
        // in a row on one side, ends the alternation.
        if (side == 0 || side == lastSide) alternating = false;
        lastSide = side;
    }
    if (left == 0 && right == 0) return "centred";
    if (taps.size() > 1 && alternating) return "left and right in turn";
    if (right == 0) return left == static_cast<int>(taps.size()) ? "on the left" : "centred and left";
    if (left == 0) return right == static_cast<int>(taps.size()) ? "on the right" : "centred and right";
    return "spread across the field";
}

}  // namespace

std::string describeProgram(const std::vector<float>& values) {
    std::vector<Tap> taps;
    std::string steps;
    for (int i = 0; i < kStepCount; ++i) {
        bool on = values[static_cast<std::size_t>(kParamStepOn + i)] == 1.0f;
        steps += on ? 'x' : '.';
        // Step 1 sounds a bar after the hit, after every other step.
        if (on && i > 0)
            taps.push_back({i + 1, values[static_cast<std::size_t>(kParamStepVolume + 2 * i)],
                            values[static_cast<std::size_t>(kParamStepPan + 2 * i)]});
    }
    // Step 1 goes to the end of the list, at its volume times the feedback: 0.8 at feedback 0.5 is
    // compared as 0.4.
    if (steps[0] == 'x')
        taps.push_back(
            {1, values[static_cast<std::size_t>(kParamStepVolume)] * values[static_cast<std::size_t>(kParamFeedback)],
             values[static_cast<std::size_t>(kParamStepPan)]});
    const std::string echo = "echo " + parameters::shownAs(kParamStepLength, values) + " at " +
                             parameters::shownAs(kParamFeedback, values) + " feedback, " +
                             parameters::shownAs(kParamSampleTime, values) + " captures";
    if (taps.empty()) return steps + "  no step on; " + echo;
    std::string text = steps + "  " + std::to_string(taps.size()) + (taps.size() == 1 ? " tap" : " taps") +
                       volumeShape(taps) + ", " + panShape(taps);
    if (values[static_cast<std::size_t>(kParamShuffle)] > 0.0f)
        text += ", shuffled " + parameters::shownAs(kParamShuffle, values);
    return text + "; " + echo;
}

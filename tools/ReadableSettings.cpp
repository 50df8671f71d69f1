#include "tools/ReadableSettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "parameters/Parameters.h"
#include "parameters/ValueScales.h"
#include "tools/ParameterTable.h"
#include "tools/ToolFailure.h"

namespace parameters {
namespace {

constexpr int kMostDecimals = 7;

// Whether `setting` gives parameter `index` exactly `value`.
bool givesBack(const std::string& setting, std::int32_t index, float value) {
    try {
        std::vector<Write> writes = parseSetting(setting);
        return writes.size() == 1 && writes[0].index == index && writes[0].value == value;
    } catch (const ToolFailure&) {
        return false;
    }
}

// `number` with `decimals` decimals, trailing zeros and a lone point dropped.
std::string decimal(double number, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    std::string out = text;
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    if (out == "-0") out = "0";
    return out;
}

// The first of `prefix` + the number with 0.. decimals + `suffix` that gives
// the value back; empty when none does.
std::string shortest(const std::string& prefix, double number, const std::string& suffix, std::int32_t index,
                     float value) {
    for (int decimals = 0; decimals <= kMostDecimals; ++decimals) {
        std::string candidate = prefix + decimal(number, decimals) + suffix;
        if (givesBack(candidate, index, value)) return candidate;
    }
    return "";
}

// The shorter of two candidates, the first on a tie; an empty one never wins.
std::string shorter(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return second.size() < first.size() ? second : first;
}

// 0..1 values the editor shows as percentages (99 x the value): "29%" where that
// is exact, else the shorter of a percentage with decimals and the plain value.
std::string percentSetting(const std::string& name, std::int32_t index, float value) {
    const std::string prefix = name + "=";
    // The top reads one more than it shows (1 shows 99, the shuffle's 0.99 shows 98).
    for (double shown : {std::round(value * 99.0), std::round(value * 99.0) + 1.0}) {
        std::string whole = prefix + decimal(shown, 0) + "%";
        if (givesBack(whole, index, value)) return whole;
    }
    return shorter(shortest(prefix, value * 99.0, "%", index, value), shortest(prefix, value, "", index, value));
}

std::string panSetting(const std::string& name, std::int32_t index, float value) {
    const std::string prefix = name + "=";
    if (givesBack(prefix + "C", index, value)) return prefix + "C";
    // The cell shows the distance from the centre in 1/198ths.
    double amount = std::fabs(value - 0.5) * 198.0;
    std::string sided = shortest(prefix + (value < 0.5f ? "L" : "R"), amount, "", index, value);
    return sided.empty() ? shortest(prefix, value, "", index, value) : sided;
}

std::string sampleTimeSetting(std::int32_t index, float value) {
    double seconds = sampleTimeSeconds(value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f);
    return shortest("sample-time=", seconds, "s", index, value);
}

std::string stepLengthSetting(std::int32_t index, float value) {
    std::string note = "step-length=" + stepLengthText(value);
    if (givesBack(note, index, value)) return note;
    return shortest("step-length=", value, "", index, value);
}

std::string stepsPattern(const std::vector<float>& values) {
    std::string steps = "steps=";
    for (int step = 0; step < kStepCount; ++step) {
        if (step > 0 && step % 4 == 0) steps += '|';
        steps += values[static_cast<std::size_t>(kParamStepOn + step)] == 1.0f ? 'x' : '.';
    }
    return steps;
}

// The index form, with the fewest digits that give the value back.
std::string byIndex(std::int32_t index, float value) {
    std::string found = shortest(std::to_string(index) + "=", value, "", index, value);
    if (!found.empty()) return found;
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return std::to_string(index) + "=" + text;
}

}  // namespace

std::string readableSetting(std::int32_t index, float value) {
    std::string found;
    if (isStepCell(index)) {
        const std::string step = std::to_string(stepOfCell(index) + 1);
        found = isStepVolume(index) ? percentSetting("volume" + step, index, value)
                                    : panSetting("pan" + step, index, value);
    }
    if (isStepOn(index)) {
        const std::string onOff = settingKey(index) + (value == 1.0f ? "=on" : "=off");
        if (givesBack(onOff, index, value)) found = onOff;
    }
    switch (index) {
        case kParamFeedback:
            found = percentSetting("feedback", index, value);
            break;
        case kParamSensitivity:
            found = percentSetting("sensitivity", index, value);
            break;
        case kParamShuffle:
            found = percentSetting("shuffle", index, value);
            break;
        case kParamTempo:
            found = shortest("tempo=", value, "", index, value);
            break;
        case kParamSampleTime:
            found = sampleTimeSetting(index, value);
            break;
        case kParamStepLength:
            found = stepLengthSetting(index, value);
            break;
        default:
            break;
    }
    return found.empty() ? byIndex(index, value) : found;
}

std::vector<std::string> readableChanges(const std::vector<float>& from, const std::vector<float>& to) {
    std::vector<std::string> changes;
    auto changed = [&](std::int32_t index) {
        return from.at(static_cast<std::size_t>(index)) != to.at(static_cast<std::size_t>(index));
    };
    auto add = [&](std::int32_t index) {
        if (changed(index)) changes.push_back(readableSetting(index, to[static_cast<std::size_t>(index)]));
    };
    bool stepsChanged = false;
    bool stepsPlain = true;  // every step exactly on (1) or off (0), as a pattern says
    for (int step = 0; step < kStepCount; ++step) {
        stepsChanged |= changed(kParamStepOn + step);
        float on = to[static_cast<std::size_t>(kParamStepOn + step)];
        stepsPlain &= on == 0.0f || on == 1.0f;
    }
    if (stepsChanged && stepsPlain) changes.push_back(stepsPattern(to));
    if (stepsChanged && !stepsPlain)
        for (int step = 0; step < kStepCount; ++step) add(kParamStepOn + step);
    // The tempo in BPM carries the slider's value with it.
    if (changed(kParamTempo))
        add(kParamTempo);
    else
        add(kParamTempoNorm);
    for (std::int32_t index : {kParamSampleTime, kParamFeedback, kParamSensitivity, kParamShuffle, kParamStepLength})
        add(index);
    for (int step = 0; step < kStepCount; ++step) {
        add(kParamStepVolume + 2 * step);
        add(kParamStepPan + 2 * step);
    }
    return changes;
}

}  // namespace parameters

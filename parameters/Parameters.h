// The effect's 58 parameters: their indices and the ranges that group them.
// Every folder that names a parameter (engine, effect, controls, editor, tools)
// takes it from here.
#pragma once

#include <cstdint>

constexpr int kStepCount = 16;  // the pattern's steps, one button and two cells each

constexpr std::int32_t kParamStepOn = 0;       // 0..15: step i on when exactly 1.0
constexpr std::int32_t kParamStepVolume = 16;  // 16 + 2i
constexpr std::int32_t kParamStepPan = 17;     // 17 + 2i
constexpr std::int32_t kParamValue = 48;       // reads the selected parameter; writes keep nothing
constexpr std::int32_t kParamSelection = 49;   // the parameter the value knob edits
constexpr std::int32_t kParamTempoNorm = 50;
constexpr std::int32_t kParamSampleTime = 51;
constexpr std::int32_t kParamFeedback = 52;
constexpr std::int32_t kParamSensitivity = 53;
constexpr std::int32_t kParamTempo = 54;  // beats per minute, 50..250
constexpr std::int32_t kParamShuffle = 55;
constexpr std::int32_t kParamStepLength = 56;
// The last index does nothing in the effect (writes keep nothing, reads answer
// 0); given to the editor's `refreshLinked` it stands for whatever parameter
// is selected.
constexpr std::int32_t kParamSelected = 57;
constexpr std::int32_t kParameterCount = 58;
constexpr std::int32_t kProgramCount = 8;

// The 16 step-on switches.
constexpr bool isStepOn(std::int32_t index) { return index >= kParamStepOn && index < kParamStepOn + kStepCount; }

// The 32 step cells, volume and pan of each step in turn (16..47).
constexpr bool isStepCell(std::int32_t index) {
    return index >= kParamStepVolume && index < kParamStepVolume + 2 * kStepCount;
}

constexpr bool isStepVolume(std::int32_t index) { return isStepCell(index) && (index - kParamStepVolume) % 2 == 0; }

constexpr bool isStepPan(std::int32_t index) { return isStepCell(index) && (index - kParamStepVolume) % 2 == 1; }

// The step (0..15) of a step cell's parameter.
constexpr int stepOfCell(std::int32_t index) { return (index - kParamStepVolume) / 2; }

// The four parameters with a slider column of their own (51..54).
constexpr bool hasSlider(std::int32_t index) { return index >= kParamSampleTime && index <= kParamTempo; }

// Whether the value knob shows and edits the parameter `selection`: any
// parameter except the four sliders' (which have their own columns) and the
// value parameter itself.
constexpr bool knobEdits(std::int32_t selection) {
    return selection >= 0 && selection < kParameterCount && selection != kParamValue && !hasSlider(selection);
}

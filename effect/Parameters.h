// The effect's 58 parameters.
#pragma once

#include <cstdint>

constexpr std::int32_t kParamStepOn = 0;        // 0..15: step i on when exactly 1.0
constexpr std::int32_t kParamStepVolume = 16;   // 16 + 2i
constexpr std::int32_t kParamStepPan = 17;      // 17 + 2i
constexpr std::int32_t kParamValue = 48;        // reads the selected parameter; writes keep nothing
constexpr std::int32_t kParamSelection = 49;    // the parameter the value knob edits
constexpr std::int32_t kParamTempoNorm = 50;
constexpr std::int32_t kParamSampleTime = 51;
constexpr std::int32_t kParamFeedback = 52;
constexpr std::int32_t kParamSensitivity = 53;
constexpr std::int32_t kParamTempo = 54;        // beats per minute, 50..250
constexpr std::int32_t kParamShuffle = 55;
constexpr std::int32_t kParamStepLength = 56;
constexpr std::int32_t kParamUnused = 57;
constexpr std::int32_t kParameterCount = 58;
constexpr std::int32_t kProgramCount = 8;

// Whether the value knob shows and edits the parameter `selection`: any
// parameter except the four sliders' (which have their own columns) and the
// value parameter itself.
constexpr bool knobEdits(std::int32_t selection) {
    return selection >= 0 && selection < kParameterCount && selection != kParamValue &&
           !(selection >= kParamSampleTime && selection <= kParamTempo);
}

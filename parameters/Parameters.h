// The effect's parameters: their indices, the one description of each (the
// table every front end, the tool and the tests read), and the groups that
// several folders test for. Header-only; the engine includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "parameters/ValueTexts.h"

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
constexpr std::int32_t kProgramCount = 8;

// What a parameter is to the hosts and the programs.
enum ParameterFlags : std::uint8_t {
    kStoredInPrograms = 1,  // a program keeps its value (the rest follow from others or are the editor's)
    kAutomatable = 2,       // it shapes the sound: hosts may record and replay it
    kEditorOnly = 4,        // the editor's state: the knob (48) and what it edits (49)
    kUnused = 8,            // it does nothing (57)
};
constexpr std::uint8_t kSoundParameter = kStoredInPrograms | kAutomatable;

// The text the editor shows for a value; null where the text is another
// parameter's (48 and 49, see writeParameterText).
using ValueTextWriter = void (*)(float value, char* text, std::size_t size);

struct ParameterDescription {
    std::int32_t index;
    // Never renamed once released: plug-in formats keep settings by it (an LV2
    // port symbol: [A-Za-z_][A-Za-z0-9_]*). The tool's --set key is the symbol
    // with '_' written as '-' (it takes either).
    const char* symbol;
    const char* name;       // as a host shows it where it takes a full name
    const char* shortName;  // at most 8 characters, for hosts that keep to the interface's eight
    const char* unit;       // of the text shown, at most 8 characters; "" when the text carries it
    float minimum;          // the range the engine clamps to (the tempo in BPM, the
    float maximum;          // selection a parameter index, the rest 0..1 or less)
    float defaultValue;     // what a fresh program reads
    ValueTextWriter writeText;
    std::uint8_t flags;

    constexpr bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
};

// One row per parameter, in index order. Adding one: a row here (before 57,
// which stands for "whatever is selected"), its setter in the engine, its
// handling in effect/EchoEffect.cpp and its control in the editor.
inline constexpr ParameterDescription kParameterTable[] = {
    {0, "step1", "Step 1", "Step 1", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {1, "step2", "Step 2", "Step 2", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {2, "step3", "Step 3", "Step 3", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {3, "step4", "Step 4", "Step 4", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {4, "step5", "Step 5", "Step 5", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {5, "step6", "Step 6", "Step 6", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {6, "step7", "Step 7", "Step 7", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {7, "step8", "Step 8", "Step 8", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {8, "step9", "Step 9", "Step 9", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {9, "step10", "Step 10", "Step 10", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {10, "step11", "Step 11", "Step 11", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {11, "step12", "Step 12", "Step 12", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {12, "step13", "Step 13", "Step 13", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {13, "step14", "Step 14", "Step 14", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {14, "step15", "Step 15", "Step 15", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {15, "step16", "Step 16", "Step 16", "", 0.0f, 1.0f, 0.0f, writeStepOnText, kSoundParameter},
    {16, "volume1", "Vol 1", "Vol 1", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {17, "pan1", "Pan 1", "Pan 1", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {18, "volume2", "Vol 2", "Vol 2", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {19, "pan2", "Pan 2", "Pan 2", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {20, "volume3", "Vol 3", "Vol 3", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {21, "pan3", "Pan 3", "Pan 3", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {22, "volume4", "Vol 4", "Vol 4", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {23, "pan4", "Pan 4", "Pan 4", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {24, "volume5", "Vol 5", "Vol 5", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {25, "pan5", "Pan 5", "Pan 5", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {26, "volume6", "Vol 6", "Vol 6", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {27, "pan6", "Pan 6", "Pan 6", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {28, "volume7", "Vol 7", "Vol 7", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {29, "pan7", "Pan 7", "Pan 7", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {30, "volume8", "Vol 8", "Vol 8", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {31, "pan8", "Pan 8", "Pan 8", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {32, "volume9", "Vol 9", "Vol 9", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {33, "pan9", "Pan 9", "Pan 9", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {34, "volume10", "Vol 10", "Vol 10", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {35, "pan10", "Pan 10", "Pan 10", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {36, "volume11", "Vol 11", "Vol 11", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {37, "pan11", "Pan 11", "Pan 11", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {38, "volume12", "Vol 12", "Vol 12", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {39, "pan12", "Pan 12", "Pan 12", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {40, "volume13", "Vol 13", "Vol 13", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {41, "pan13", "Pan 13", "Pan 13", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {42, "volume14", "Vol 14", "Vol 14", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {43, "pan14", "Pan 14", "Pan 14", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {44, "volume15", "Vol 15", "Vol 15", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {45, "pan15", "Pan 15", "Pan 15", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {46, "volume16", "Vol 16", "Vol 16", "", 0.0f, 1.0f, 0.51f, writeVolumeText, kSoundParameter},
    {47, "pan16", "Pan 16", "Pan 16", "", 0.0f, 1.0f, 0.5f, writePanText, kSoundParameter},
    {48, "value", "Value", "Value", "", 0.0f, 1.0f, 0.51f, nullptr, kEditorOnly},
    {49, "selection", "Selection", "Select", "", 0.0f, 57.0f, 16.0f, nullptr, kEditorOnly},
    {50, "tempo_normalized", "BPM (0..1)", "BPM 0..1", "BPM", 0.0f, 1.0f, 0.35f, writeTempoNormalizedText,
     kAutomatable},
    {51, "sample_time", "Sample Time", "Smp Time", "", 0.0f, 1.0f, 0.17722f, writeSampleTimeText, kSoundParameter},
    {52, "feedback", "Feedback", "Feedback", "", 0.0f, 1.0f, 0.3f, writeFeedbackText, kSoundParameter},
    {53, "sensitivity", "Dynasens", "Dynasens", "", 0.0f, 1.0f, 0.02f, writeSensitivityText, kSoundParameter},
    {54, "tempo", "BPM", "BPM", "BPM", 50.0f, 250.0f, 120.0f, writeTempoText, kSoundParameter},
    {55, "shuffle", "Shuffle", "Shuffle", "", 0.0f, 0.99f, 0.0f, writeShuffleText, kSoundParameter},
    {56, "step_length", "Step Length", "Step Len", "", 0.0f, 1.0f, 0.82558f, writeStepLengthText, kSoundParameter},
    {57, "unused", "Unused", "Unused", "", 0.0f, 1.0f, 0.0f, nullptr, kUnused},
};

constexpr std::int32_t kParameterCount = static_cast<std::int32_t>(std::size(kParameterTable));

// The row of a parameter; indices outside 0..kParameterCount - 1 have none.
constexpr bool isParameter(std::int32_t index) { return index >= 0 && index < kParameterCount; }
constexpr const ParameterDescription& describeParameter(std::int32_t index) { return kParameterTable[index]; }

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

// The text the editor shows for parameter `index` at `value`, without the
// blanks that pad it in the boxes, cut to size - 1 characters. `read(i)`
// answers another parameter's value: the knob's parameter (48) shows the
// selected parameter's text, the selection (49) that parameter's short name.
// Anything else without a text, and an index out of range, shows "".
template <class Read>
void writeParameterText(std::int32_t index, float value, Read&& read, char* text, std::size_t size) {
    if (text == nullptr || size == 0) return;
    text[0] = '\0';
    if (!isParameter(index)) return;
    if (index == kParamValue || index == kParamSelection) {
        const float chosen = read(kParamSelection);
        const auto selected = chosen == chosen && chosen >= 0.0f && chosen < static_cast<float>(kParameterCount)
                                  ? static_cast<std::int32_t>(chosen)
                                  : std::int32_t{-1};
        if (index == kParamValue && knobEdits(selected)) writeParameterText(selected, read(selected), read, text, size);
        if (index == kParamSelection && isParameter(selected))
            copyCutText(describeParameter(selected).shortName, text, size);
        return;
    }
    const ValueTextWriter write = describeParameter(index).writeText;
    if (write == nullptr) return;
    char shown[32];
    write(value, shown, sizeof shown);
    copyWithoutBlanks(shown, text, size);
}

// Where the editor lays its controls out on the face, in window pixels: read
// by the editor and by the tests that look at its pixels on a real display.
#pragma once

constexpr int kFaceWidth = 600;
constexpr int kFaceHeight = 246;

// The three rows of 16 (step buttons, VOL cells, PAN cells): step i's column
// starts at kCellRowLeft + kCellPitch * i.
constexpr int kCellRowLeft = 76;
constexpr int kCellPitch = 30;
constexpr int kStepButtonTop = 193;
constexpr int kVolumeCellTop = 213;
constexpr int kPanCellTop = 229;
constexpr int cellLeft(int step) { return kCellRowLeft + kCellPitch * step; }

// The value boxes along the top and the slider columns under four of them.
constexpr int kBoxTop = 4;
constexpr int kColumnTop = 29;
constexpr int kTempoLeft = 76;
constexpr int kSampleTimeLeft = 172;
constexpr int kFeedbackLeft = 375;
constexpr int kSensitivityLeft = 473;
constexpr int kShuffleBoxLeft = 10;
constexpr int kStepLengthBoxLeft = 539;

// The value knob's image.
constexpr int kKnobLeft = 255;
constexpr int kKnobTop = 79;

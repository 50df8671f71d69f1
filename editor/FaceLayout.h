// Where the editor lays its controls out on the face and where it takes
// presses, in window pixels: read by the editor and by the tests that look at
// its pixels on a real display.
#pragma once

#include "parameters/Parameters.h"

constexpr int kFaceWidth = 600;
constexpr int kFaceHeight = 246;

// The three rows of 16 (step buttons, VOL cells, PAN cells): step i's column
// starts at kCellRowLeft + kCellPitch * i.
constexpr int kCellRowLeft = 76;
constexpr int kCellPitch = 30;
constexpr int kCellWidth = 28;
constexpr int kStepButtonTop = 193;
constexpr int kVolumeCellTop = 213;
constexpr int kPanCellTop = 229;
constexpr int cellLeft(int step) { return kCellRowLeft + kCellPitch * step; }

// The value boxes along the top and the slider columns under four of them.
constexpr int kBoxTop = 4;
constexpr int kBoxWidth = 53;
constexpr int kBoxHeight = 20;
constexpr int kColumnTop = 29;
constexpr int kColumnWidth = 53;
constexpr int kColumnHeight = 160;
constexpr int kTempoLeft = 76;
constexpr int kSampleTimeLeft = 172;
constexpr int kFeedbackLeft = 375;
constexpr int kSensitivityLeft = 473;
constexpr int kShuffleBoxLeft = 10;
constexpr int kStepLengthBoxLeft = 539;

// The value knob's image.
constexpr int kKnobLeft = 255;
constexpr int kKnobTop = 79;

// The about panel covers the middle of the face, full height.
constexpr int kAboutLeft = 225;
constexpr int kAboutWidth = 150;

// ---- Press zones. Bounds are inclusive. A value box's or a slider column's
// zone is its image less the image's outermost ring of pixels.
struct FaceZone {
    int left, right, top, bottom;

    constexpr bool holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

constexpr FaceZone innerZone(int left, int top, int width, int height) {
    return {left + 1, left + width - 2, top + 1, top + height - 2};
}

constexpr FaceZone boxZone(int left) { return innerZone(left, kBoxTop, kBoxWidth, kBoxHeight); }
constexpr FaceZone columnZone(int left) { return innerZone(left, kColumnTop, kColumnWidth, kColumnHeight); }

// These follow the artwork, not an image's edges: the middle of the knob, the
// emblem and the two halves of the ADJUST diamond.
constexpr FaceZone kKnobZone{264, 334, 87, 158};
constexpr FaceZone kEmblemZone{543, 591, 90, 151};
constexpr FaceZone kAdjustUpZone{17, 55, 93, 111};
constexpr FaceZone kAdjustDownZone{17, 55, 128, 146};

// The cell rows: each row's zone starts one pixel under its images' top and
// reaches down to the next row's zone (the PAN row's to the lowest press a
// window can be sent, below the face). Across, a cell's zone is its image less
// the image's first pixel column, so that the rows' zones leave a gap of three
// pixel columns between steps.
constexpr int kStepButtonZoneTop = kStepButtonTop + 1;
constexpr int kVolumeCellZoneTop = kVolumeCellTop + 1;
constexpr int kPanCellZoneTop = kPanCellTop + 1;
constexpr int kLowestPress = 32767;  // presses arrive as signed 16-bit positions
constexpr FaceZone cellZone(int step, int top, int bottom) {
    return {cellLeft(step) + 1, cellLeft(step) + kCellWidth - 1, top, bottom};
}
constexpr FaceZone stepButtonZone(int step) { return cellZone(step, kStepButtonZoneTop, kVolumeCellZoneTop - 1); }
constexpr FaceZone volumeCellZone(int step) { return cellZone(step, kVolumeCellZoneTop, kPanCellZoneTop - 1); }
constexpr FaceZone panCellZone(int step) { return cellZone(step, kPanCellZoneTop, kLowestPress); }

// A zone that holds no point: the second zone of a control that has only one.
constexpr FaceZone kNoZone{0, -1, 0, -1};

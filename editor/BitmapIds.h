// Resource ids of the editor's bitmaps (there is no resource 111).
#pragma once

constexpr int kBitmapBackground = 102;         // 600 x 246, the whole face
constexpr int kBitmapStepOn = 103;             // 28 x 17, lit lens on a yellow key
constexpr int kBitmapStepOff = 104;            // 28 x 17, dark lens on a yellow key
constexpr int kBitmapSliderHandle = 105;       // 53 x 13, on a yellow key
constexpr int kBitmapColumnTempo = 106;        // 53 x 160
constexpr int kBitmapCellSelected = 107;       // 28 x 13, framed cell
constexpr int kBitmapCell = 108;               // 28 x 13
constexpr int kBitmapBoxSelected = 109;        // 53 x 20, framed value box
constexpr int kBitmapBox = 110;                // 53 x 20
constexpr int kBitmapColumnFeedback = 112;     // 53 x 160
constexpr int kBitmapColumnSensitivity = 113;  // 53 x 160
constexpr int kBitmapKnobLight = 114;          // 8 x 8, on a black key
constexpr int kBitmapKnob = 115;               // 89 x 87
constexpr int kBitmapAbout = 116;              // 150 x 246, loaded when shown
constexpr int kBitmapColumnSampleTime = 117;   // 53 x 160

// The ids run from 102 to 117 with one gap: a table indexed by id holds a
// slot for each, at bitmapSlot(id).
constexpr int kFirstBitmapId = kBitmapBackground;
constexpr int kBitmapSlotCount = kBitmapColumnSampleTime - kFirstBitmapId + 1;
constexpr int bitmapSlot(int id) { return id - kFirstBitmapId; }

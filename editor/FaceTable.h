// The face's controls as one table: for each control its class, the parameter
// it shows, where it sits, the pictures it is handed, where a press reaches it
// and how far ADJUST moves it. The editor makes, paints, refreshes and presses
// its controls from these rows alone, so a new control is a row here and its
// class in controls/ (with its `ControlType` in editor/ControlTypes.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "controls/LinkedRefresh.h"
#include "controls/ParamSlider.h"
#include "controls/PointerTracking.h"
#include "editor/BitmapIds.h"
#include "editor/FaceLayout.h"
#include "parameters/Parameters.h"
#include "platform/WindowServices.h"

class EditorBitmaps;
class ParameterAccess;
struct FaceRow;

// What a control is made of besides its row.
struct ControlMaterials {
    ParameterAccess* effect;
    const EditorBitmaps& images;
    // For the controls that repaint the other control of their value.
    LinkedRefresh linked;
};

// A press that reached a control.
struct ControlPress {
    int zone;  // 0: in the row's `zone`, 1: in its `boxZone`
    std::int32_t y;
    HDC dc;
    const DragReadings& readings;
};

// What the editor does with a control of one class: plain functions over the
// class's own operations (the controls are plain classes without virtual
// operations), one set per class.
struct ControlType {
    // Through the allocation seam; null when the control cannot be had.
    void* (*make)(const FaceRow& row, const ControlMaterials& materials);
    void (*release)(void* control);
    void (*draw)(void* control, HDC dc);
    void (*refresh)(void* control, HDC dc);
    // The press; answers the drag it started, or one that follows nothing.
    PointerDrag (*press)(void* control, const ControlPress& press);
    // A press first makes the row's parameter the selection, which the value
    // knob and ADJUST then edit and which frames the control.
    bool selectable;
    // Painted before the other controls when the whole face is painted.
    bool paintedFirst;
};

extern const ControlType kStepButtonType;
extern const ControlType kVolumeCellType;
extern const ControlType kPanCellType;
extern const ControlType kValueKnobType;
extern const ControlType kSliderType;
extern const ControlType kShuffleDisplayType;
extern const ControlType kStepLengthDisplayType;

struct FaceRow {
    const ControlType* type = nullptr;
    // The parameter it shows and writes; a slider's is the one its box shows,
    // which the selection names when the slider is selected.
    std::int32_t parameter = -1;
    // The top-left corner of its picture; a slider's column (its box sits at
    // the same left, at kBoxTop).
    int left = 0, top = 0;
    // Bitmap ids, in the order its class's constructor takes them.
    int pictures[4] = {};
    // Where a press reaches it; a slider's column, and its value box.
    FaceZone zone = kNoZone;
    FaceZone boxZone = kNoZone;
    // What one ADJUST press adds to or takes from its parameter while it is
    // selected, in single precision.
    float adjustStep = 0.0f;
    // Sliders: the parameter that places the handle, and the box's text and
    // fine step.
    std::int32_t handleParameter = -1;
    const SliderVariant* slider = nullptr;
};

namespace face {

constexpr FaceRow stepButton(int step) {
    return {.type = &kStepButtonType,
            .parameter = kParamStepOn + step,
            .left = cellLeft(step),
            .top = kStepButtonTop,
            .pictures = {kBitmapStepOn, kBitmapStepOff},
            .zone = stepButtonZone(step)};
}

// A VOL or PAN cell of a step.
constexpr FaceRow cell(const ControlType& type, std::int32_t parameter, int step, int top, FaceZone zone) {
    return {.type = &type,
            .parameter = parameter,
            .left = cellLeft(step),
            .top = top,
            .pictures = {kBitmapCellSelected, kBitmapCell},
            .zone = zone,
            .adjustStep = 0.01f};
}

constexpr FaceRow volumeCell(int step) {
    return cell(kVolumeCellType, kParamStepVolume + 2 * step, step, kVolumeCellTop, volumeCellZone(step));
}

constexpr FaceRow panCell(int step) {
    return cell(kPanCellType, kParamStepPan + 2 * step, step, kPanCellTop, panCellZone(step));
}

constexpr FaceRow valueKnob() {
    return {.type = &kValueKnobType,
            .parameter = kParamValue,
            .left = kKnobLeft,
            .top = kKnobTop,
            .pictures = {kBitmapKnob, kBitmapKnobLight},
            .zone = kKnobZone};
}

constexpr FaceRow slider(std::int32_t parameter, std::int32_t handleParameter, int left, int column, float adjustStep,
                         const SliderVariant& variant) {
    return {.type = &kSliderType,
            .parameter = parameter,
            .left = left,
            .top = kColumnTop,
            .pictures = {column, kBitmapSliderHandle, kBitmapBoxSelected, kBitmapBox},
            .zone = columnZone(left),
            .boxZone = boxZone(left),
            .adjustStep = adjustStep,
            .handleParameter = handleParameter,
            .slider = &variant};
}

// The shuffle and step-length boxes in the top corners.
constexpr FaceRow cornerBox(const ControlType& type, std::int32_t parameter, int left, float adjustStep) {
    return {.type = &type,
            .parameter = parameter,
            .left = left,
            .top = kBoxTop,
            .pictures = {kBitmapBoxSelected, kBitmapBox},
            .zone = boxZone(left),
            .adjustStep = adjustStep};
}

constexpr int kControlCount = 3 * kStepCount + 7;

// In the order the controls are made and refreshed.
constexpr std::array<FaceRow, kControlCount> rows() {
    std::array<FaceRow, kControlCount> face{};
    int n = 0;
    for (int step = 0; step < kStepCount; ++step) face[n++] = stepButton(step);
    for (int step = 0; step < kStepCount; ++step) face[n++] = volumeCell(step);
    for (int step = 0; step < kStepCount; ++step) face[n++] = panCell(step);
    face[n++] = valueKnob();
    face[n++] = slider(kParamTempo, kParamTempoNorm, kTempoLeft, kBitmapColumnTempo, 0.1f, kTempoSlider);
    // About a millisecond of the 0.1..8 s range.
    face[n++] = slider(kParamSampleTime, kParamSampleTime, kSampleTimeLeft, kBitmapColumnSampleTime, 0.00012658f,
                       kSampleTimeSlider);
    face[n++] = slider(kParamFeedback, kParamFeedback, kFeedbackLeft, kBitmapColumnFeedback, 0.01f, kFeedbackSlider);
    face[n++] = slider(kParamSensitivity, kParamSensitivity, kSensitivityLeft, kBitmapColumnSensitivity, 0.01f,
                       kSensitivitySlider);
    face[n++] = cornerBox(kShuffleDisplayType, kParamShuffle, kShuffleBoxLeft, 0.01f);
    // One eighty-seventh of the selector's range.
    face[n++] = cornerBox(kStepLengthDisplayType, kParamStepLength, kStepLengthBoxLeft, static_cast<float>(1.0 / 87.0));
    // Fewer rows than controls would leave a control without a class; more
    // would not fit.
    if (n != kControlCount) throw "every control of the face has its row";
    return face;
}

}  // namespace face

inline constexpr std::array<FaceRow, face::kControlCount> kFace = face::rows();


#include "editor/EditorControls.h"

#include "controls/PanCell.h"
#include "controls/ParamSlider.h"
#include "controls/ShuffleDisplay.h"
#include "controls/StepButton.h"
#include "controls/StepLengthDisplay.h"
#include "controls/ValueKnob.h"
#include "controls/VolumeCell.h"
#include "editor/EditorBitmaps.h"
#include "editor/FaceLayout.h"
#include "base/Allocation.h"
#include "effect/ParameterAccess.h"

bool EditorControls::createAll(const EditorBitmaps& images) {
    const LinkedRefresh linked{&EditorControls::refreshLinkedOf, this};
    const HBITMAP handle = images.bitmap(kBitmapSliderHandle);
    const HDC selectedBox = images.surface(kBitmapBoxSelected);
    const HDC box = images.surface(kBitmapBox);
    const HDC selectedCell = images.surface(kBitmapCellSelected);
    const HDC cell = images.surface(kBitmapCell);
    for (int i = 0; i < kStepCount; ++i)
        stepButtons[i] = allocateObject<StepButton>(effect, images.bitmap(kBitmapStepOn), images.bitmap(kBitmapStepOff),
                                                    kParamStepOn + i, cellLeft(i), kStepButtonTop);
    for (int i = 0; i < kStepCount; ++i)
        volumeCells[i] = allocateObject<VolumeCell>(effect, selectedCell, cell, kParamStepVolume + 2 * i, cellLeft(i),
                                                    kVolumeCellTop, linked);
    for (int i = 0; i < kStepCount; ++i)
        panCells[i] = allocateObject<PanCell>(effect, selectedCell, cell, kParamStepPan + 2 * i, cellLeft(i),
                                              kPanCellTop, linked);
    valueKnob = allocateObject<ValueKnob>(effect, images.surface(kBitmapKnob), images.bitmap(kBitmapKnobLight),
                                          kParamValue, kKnobLeft, kKnobTop, linked);
    tempoSlider = allocateObject<ParamSlider>(effect, images.surface(kBitmapColumnTempo), handle, kParamTempo,
                                              kTempoLeft, kColumnTop, selectedBox, box, kTempoLeft, kBoxTop,
                                              kParamTempoNorm, kParamTempo, kTempoSlider);
    sampleTimeSlider = allocateObject<ParamSlider>(
        effect, images.surface(kBitmapColumnSampleTime), handle, kParamSampleTime, kSampleTimeLeft, kColumnTop,
        selectedBox, box, kSampleTimeLeft, kBoxTop, kParamSampleTime, kParamSampleTime, kSampleTimeSlider);
    feedbackSlider = allocateObject<ParamSlider>(effect, images.surface(kBitmapColumnFeedback), handle, kParamFeedback,
                                                 kFeedbackLeft, kColumnTop, selectedBox, box, kFeedbackLeft, kBoxTop,
                                                 kParamFeedback, kParamFeedback, kFeedbackSlider);
    sensitivitySlider = allocateObject<ParamSlider>(
        effect, images.surface(kBitmapColumnSensitivity), handle, kParamSensitivity, kSensitivityLeft, kColumnTop,
        selectedBox, box, kSensitivityLeft, kBoxTop, kParamSensitivity, kParamSensitivity, kSensitivitySlider);
    shuffleDisplay =
        allocateObject<ShuffleDisplay>(effect, selectedBox, box, kParamShuffle, kShuffleBoxLeft, kBoxTop, linked);
    stepLengthDisplay = allocateObject<StepLengthDisplay>(effect, selectedBox, box, kParamStepLength,
                                                          kStepLengthBoxLeft, kBoxTop, linked);
    return allCreated();
}

bool EditorControls::allCreated() const {
    for (int i = 0; i < kStepCount; ++i)
        if (stepButtons[i] == nullptr || volumeCells[i] == nullptr || panCells[i] == nullptr) return false;
    return valueKnob != nullptr && tempoSlider != nullptr && sampleTimeSlider != nullptr && feedbackSlider != nullptr &&
           sensitivitySlider != nullptr && shuffleDisplay != nullptr && stepLengthDisplay != nullptr;
}

EditorControls::~EditorControls() {
    for (int i = 0; i < kStepCount; ++i) releaseObject(stepButtons[i]);
    for (int i = 0; i < kStepCount; ++i) releaseObject(volumeCells[i]);
    for (int i = 0; i < kStepCount; ++i) releaseObject(panCells[i]);
    releaseObject(valueKnob);
    releaseObject(tempoSlider);
    releaseObject(sampleTimeSlider);
    releaseObject(feedbackSlider);
    releaseObject(sensitivitySlider);
    releaseObject(shuffleDisplay);
    releaseObject(stepLengthDisplay);
}

void EditorControls::drawAll(HDC dc) {
    tempoSlider->draw(dc);
    sampleTimeSlider->draw(dc);
    feedbackSlider->draw(dc);
    sensitivitySlider->draw(dc);
    for (StepButton* button : stepButtons) button->draw(dc);
    for (VolumeCell* cell : volumeCells) cell->draw(dc);
    for (PanCell* cell : panCells) cell->draw(dc);
    valueKnob->draw(dc);
    shuffleDisplay->draw(dc);
    stepLengthDisplay->draw(dc);
}

void EditorControls::refreshAll(HDC dc) {
    for (StepButton* button : stepButtons) button->refresh(dc);
    for (VolumeCell* cell : volumeCells) cell->refresh(dc);
    for (PanCell* cell : panCells) cell->refresh(dc);
    valueKnob->refresh(dc);
    tempoSlider->refresh(dc);
    sampleTimeSlider->refresh(dc);
    feedbackSlider->refresh(dc);
    sensitivitySlider->refresh(dc);
    shuffleDisplay->refresh(dc);
    stepLengthDisplay->refresh(dc);
}

std::int32_t EditorControls::selection() const {
    return static_cast<std::int32_t>(effect->readParameter(kParamSelection));
}

void EditorControls::refreshControlOf(std::int32_t parameter, HDC dc) {
    if (isStepCell(parameter)) {
        const int step = stepOfCell(parameter);
        if (isStepVolume(parameter))
            volumeCells[step]->refresh(dc);
        else
            panCells[step]->refresh(dc);
        return;
    }
    switch (parameter) {
        case kParamSampleTime:
            sampleTimeSlider->refresh(dc);
            break;
        case kParamFeedback:
            feedbackSlider->refresh(dc);
            break;
        case kParamSensitivity:
            sensitivitySlider->refresh(dc);
            break;
        case kParamTempo:
            tempoSlider->refresh(dc);
            break;
        case kParamShuffle:
            shuffleDisplay->refresh(dc);
            break;
        case kParamStepLength:
            stepLengthDisplay->refresh(dc);
            break;
        default:
            break;
    }
}

void EditorControls::refreshLinkedOf(void* controls, std::int32_t parameter, HDC dc) {
    static_cast<EditorControls*>(controls)->refreshLinked(parameter, dc);
}

void EditorControls::refreshLinked(std::int32_t parameter, HDC dc) {
    if (parameter == kParamValue || parameter == kParamSelected) {
        refreshControlOf(selection(), dc);
    } else if (isStepCell(parameter) || (parameter >= kParamSampleTime && parameter <= kParamStepLength)) {
        valueKnob->refresh(dc);
    }
}

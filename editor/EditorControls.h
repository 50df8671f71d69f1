// The editor's 55 controls: made from the editor's bitmaps at the face's
// layout, painted and refreshed in the face's order, and found by the
// parameter they show, so that a change made in one control repaints the
// other control that shows the same value.
#pragma once

#include <cstdint>

#include "parameters/Parameters.h"
#include "platform/WindowServices.h"

class EditorBitmaps;
class ParameterAccess;
class StepButton;
class VolumeCell;
class PanCell;
class ValueKnob;
class ParamSlider;
class ShuffleDisplay;
class StepLengthDisplay;

class EditorControls {
public:
    explicit EditorControls(ParameterAccess* effect) : effect(effect) {}
    // Releases the controls that were made.
    ~EditorControls();

    // A control that cannot be allocated leaves its pointer null and creation
    // goes on with the next. Answers whether all 55 were made.
    bool createAll(const EditorBitmaps& images);

    // Every control, in the order they are painted over the background.
    void drawAll(HDC dc);
    // Every control, each repainting only what changed.
    void refreshAll(HDC dc);

    // The parameter the knob edits: `kParamSelection` truncated toward zero.
    std::int32_t selection() const;
    // Repaints the control that shows `parameter`; nothing when none does
    // (0..15, 48..50 and anything out of range).
    void refreshControlOf(std::int32_t parameter, HDC dc);
    // After `parameter` was changed from the editor, repaints the other
    // control that shows its value: for the knob's own parameter or
    // `kParamSelected`, the selected parameter's control; for a cell or a
    // setting of 51..56, the knob; for anything else nothing.
    void refreshLinked(std::int32_t parameter, HDC dc);

    // Owned. Open to the editor, whose press handling gives each press to the
    // control it hit. Index = step.
    StepButton* stepButtons[kStepCount] = {};
    VolumeCell* volumeCells[kStepCount] = {};
    PanCell* panCells[kStepCount] = {};
    ValueKnob* valueKnob = nullptr;
    ParamSlider* tempoSlider = nullptr;
    ParamSlider* sampleTimeSlider = nullptr;
    ParamSlider* feedbackSlider = nullptr;
    ParamSlider* sensitivitySlider = nullptr;
    ShuffleDisplay* shuffleDisplay = nullptr;
    StepLengthDisplay* stepLengthDisplay = nullptr;

    EditorControls(const EditorControls&) = delete;
    EditorControls& operator=(const EditorControls&) = delete;

private:
    // The controls' `LinkedRefresh`: `refreshLinked` of `controls`.
    static void refreshLinkedOf(void* controls, std::int32_t parameter, HDC dc);
    bool allCreated() const;

    ParameterAccess* effect;
};

// The editor's 55 controls: one list, made from the face's table
// (editor/FaceTable.h) with the editor's bitmaps, painted and refreshed in the
// table's order, found by the point a press lands on and by the parameter they
// show, so that a change made in one control repaints the other control that
// shows the same value.
#pragma once

#include <cstdint>

#include "controls/PointerTracking.h"
#include "platform/WindowServices.h"

class EditorBitmaps;
class ParameterAccess;

// A point of the face and the control whose zone holds it.
struct ControlHit {
    int control = -1;  // the control's row in the face's table; -1 for none
    int zone = 0;      // which of its zones (ControlPress::zone)

    bool found() const { return control >= 0; }
};

class EditorControls {
public:
    explicit EditorControls(ParameterAccess* effect) : effect(effect) {}
    // Releases the controls that were made.
    ~EditorControls();

    // A control that cannot be allocated stays missing and creation goes on
    // with the next. Answers whether all 55 were made.
    bool createAll(const EditorBitmaps& images);

    // Every control: first those painted first, then the others, each in the
    // table's order.
    void drawAll(HDC dc);
    // Every control, each repainting only what changed.
    void refreshAll(HDC dc);

    // The parameter the knob edits: `kParamSelection` truncated toward zero.
    std::int32_t selection() const;
    // Repaints the control that can be selected as `parameter`; nothing when
    // none can (0..15, 48..50 and anything out of range).
    void refreshControlOf(std::int32_t parameter, HDC dc);
    // After `parameter` was changed from the editor, repaints the other
    // control that shows its value: for the knob's own parameter or
    // `kParamSelected`, the selected parameter's control; for a parameter that
    // has a control to select (a cell, a setting of 51..56), the knob; for
    // anything else nothing.
    void refreshLinked(std::int32_t parameter, HDC dc);
    void refreshKnob(HDC dc);
    // What one ADJUST press moves `selection` by: its control's step, 0 for a
    // selection without a control.
    float adjustStepOf(std::int32_t selection) const;

    // The control a press at (x, y) reaches, if any.
    ControlHit controlAt(int x, int y) const;
    // Whether a press on it first selects its parameter, and that parameter.
    bool selects(const ControlHit& hit) const;
    std::int32_t parameterOf(const ControlHit& hit) const;
    // The press on the control hit; answers the drag it started.
    PointerDrag press(const ControlHit& hit, std::int32_t y, HDC dc, const DragReadings& readings);

    EditorControls(const EditorControls&) = delete;
    EditorControls& operator=(const EditorControls&) = delete;

private:
    // The controls' `LinkedRefresh`: `refreshLinked` of `controls`.
    static void refreshLinkedOf(void* controls, std::int32_t parameter, HDC dc);
    // The row of the control that can be selected as `parameter`; -1 for none.
    static int selectableRowOf(std::int32_t parameter);
    void refreshRow(int row, HDC dc);

    ParameterAccess* effect;
    // The face's rows (editor/FaceTable.h).
    static constexpr int kControlCount = 55;
    // Index = the control's row in the face's table; null until made.
    void* controls[kControlCount] = {};
};

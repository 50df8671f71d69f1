/*
 * Keeps the controls as untyped pointers in an array parallel to kFace and reaches each through
 * the functions of its row's type, so a row number must mean the same in both. createAll has to
 * succeed before anything is painted, refreshed or pressed. A press goes from controlAt, as a
 * ControlHit, to press; when a control then changes a value, it calls back through refreshLinkedOf
 * to have its counterpart repainted.
 */
#include "editor/EditorControls.h"

#include "effect/ParameterAccess.h"
#include "editor/EditorBitmaps.h"
#include "editor/FaceTable.h"

namespace {

// The knob is the control of the parameter that reads the selected one.
constexpr int knobRow() {
    for (int row = 0; row < face::kControlCount; ++row)
        if (kFace[row].parameter == kParamValue) return row;
    return -1;
}
constexpr int kKnobRow = knobRow();
static_assert(kKnobRow >= 0, "the face has its value knob");

}  // namespace

bool EditorControls::createAll(const EditorBitmaps& images) {
    static_assert(kControlCount == face::kControlCount, "a control for every row of the face");
    // The materials last only for this call, but the callback in them points at this object, which
    // must therefore stay alive and in place as long as the controls use it.
    const ControlMaterials materials{effect, images, LinkedRefresh{&EditorControls::refreshLinkedOf, this}};
    bool allMade = true;
    for (int row = 0; row < kControlCount; ++row) {
        controls[row] = kFace[row].type->make(kFace[row], materials);
        allMade = allMade && controls[row] != nullptr;
    }
    return allMade;
}

EditorControls::~EditorControls() {
    for (int row = 0; row < kControlCount; ++row)
        if (controls[row] != nullptr) kFace[row].type->release(controls[row]);
}

void EditorControls::drawAll(HDC dc) {
    for (const bool first : {true, false})
        for (int row = 0; row < kControlCount; ++row)
            if (kFace[row].type->paintedFirst == first) kFace[row].type->draw(controls[row], dc);
}

void EditorControls::refreshAll(HDC dc) {
    for (int row = 0; row < kControlCount; ++row) refreshRow(row, dc);
}

void EditorControls::refreshRow(int row, HDC dc) { kFace[row].type->refresh(controls[row], dc); }

std::int32_t EditorControls::selection() const {
    return static_cast<std::int32_t>(effect->readParameter(kParamSelection));
}

int EditorControls::selectableRowOf(std::int32_t parameter) {
    for (int row = 0; row < kControlCount; ++row)
        if (kFace[row].type->selectable && kFace[row].parameter == parameter) return row;
    return -1;
}

void EditorControls::refreshControlOf(std::int32_t parameter, HDC dc) {
    if (const int row = selectableRowOf(parameter); row >= 0) refreshRow(row, dc);
}

void EditorControls::refreshKnob(HDC dc) { refreshRow(kKnobRow, dc); }

// `controls` here is the EditorControls that createAll put into LinkedRefresh, not the member
// array of that name.
void EditorControls::refreshLinkedOf(void* controls, std::int32_t parameter, HDC dc) {
    static_cast<EditorControls*>(controls)->refreshLinked(parameter, dc);
}

void EditorControls::refreshLinked(std::int32_t parameter, HDC dc) {
    if (parameter == kParamValue || parameter == kParamSelected) {
        refreshControlOf(selection(), dc);
    } else if (selectableRowOf(parameter) >= 0) {
        refreshKnob(dc);
    }
}

float EditorControls::adjustStepOf(std::int32_t selection) const {
    const int row = selectableRowOf(selection);
    return row >= 0 ? kFace[row].adjustStep : 0.0f;
}

ControlHit EditorControls::controlAt(int x, int y) const {
    for (int row = 0; row < kControlCount; ++row) {
        // The first matching row wins. A control with a single zone has kNoZone as its second,
        // whose right of -1 lies below its left of 0, so no point matches it.
        if (kFace[row].zone.holds(x, y)) return {row, 0};
        if (kFace[row].boxZone.holds(x, y)) return {row, 1};
    }
    return {};
}

// Needs a hit that was found: a control of -1 would index before the table.
bool EditorControls::selects(const ControlHit& hit) const { return kFace[hit.control].type->selectable; }

std::int32_t EditorControls::parameterOf(const ControlHit& hit) const { return kFace[hit.control].parameter; }

PointerDrag EditorControls::press(const ControlHit& hit, std::int32_t y, HDC dc, const DragReadings& readings) {
    return kFace[hit.control].type->press(controls[hit.control], ControlPress{hit.zone, y, dc, readings});
}

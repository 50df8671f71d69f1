// Each control class as the editor uses it: how a control of the class is made
// from its row, and what a press on it does.
#include "base/Allocation.h"
#include "controls/PanCell.h"
#include "controls/ParamSlider.h"
#include "controls/ShuffleDisplay.h"
#include "controls/StepButton.h"
#include "controls/StepLengthDisplay.h"
#include "controls/ValueKnob.h"
#include "controls/VolumeCell.h"
#include "editor/EditorBitmaps.h"
#include "editor/FaceTable.h"

namespace {

// Wraps one control class in functions that take void*, so that controls of different classes can
// sit in one array and be called through their ControlType. Nothing checks the casts: a pointer
// must come from `made` of the same instantiation.
template <class Control, Control* (*make)(const FaceRow&, const ControlMaterials&),
          PointerDrag (*press)(Control&, const ControlPress&)>
struct Operations {
    // A null from `make` passes through, which is how createAll notices a control that was not
    // made.
    static void* made(const FaceRow& row, const ControlMaterials& materials) { return make(row, materials); }
    static void release(void* control) { releaseObject(static_cast<Control*>(control)); }
    static void draw(void* control, HDC dc) { static_cast<Control*>(control)->draw(dc); }
    static void refresh(void* control, HDC dc) { static_cast<Control*>(control)->refresh(dc); }
    static PointerDrag pressed(void* control, const ControlPress& at) {
        return press(*static_cast<Control*>(control), at);
    }
};

template <class Control, Control* (*make)(const FaceRow&, const ControlMaterials&),
          PointerDrag (*press)(Control&, const ControlPress&)>
constexpr ControlType typeOf(bool selectable, bool paintedFirst) {
    using Ops = Operations<Control, make, press>;
    // The values fill ControlType by position, and the last two are both bool, so swapping them
    // would still compile.
    return {&Ops::made, &Ops::release, &Ops::draw, &Ops::refresh, &Ops::pressed, selectable, paintedFirst};
}

// `picture` is a position in the row's own list, not a bitmap id; the list gives the id. An id of
// 114 then reads slot 114 - 102 = 12.
HBITMAP bitmap(const FaceRow& row, const ControlMaterials& materials, int picture) {
    return materials.images.bitmap(row.pictures[picture]);
}
// Answers null for a bitmap kept without a surface, as those with a transparency key are; take
// these with `bitmap` instead.
HDC surface(const FaceRow& row, const ControlMaterials& materials, int picture) {
    return materials.images.surface(row.pictures[picture]);
}

StepButton* makeStepButton(const FaceRow& row, const ControlMaterials& materials) {
    return allocateObject<StepButton>(materials.effect, bitmap(row, materials, 0), bitmap(row, materials, 1),
                                      row.parameter, row.left, row.top);
}

// A step button acts on the press and returns at once.
PointerDrag pressStepButton(StepButton& button, const ControlPress& press) {
    button.trackPointer(press.dc);
    return {};
}

// The VOL and PAN cells and the corner boxes take the same arguments.
template <class Cell>
Cell* makeValueCell(const FaceRow& row, const ControlMaterials& materials) {
    // VolumeCell takes the selected look before the plain one, so its rows must list their
    // pictures in that order.
    return allocateObject<Cell>(materials.effect, surface(row, materials, 0), surface(row, materials, 1), row.parameter,
                                row.left, row.top, materials.linked);
}

template <class Cell>
PointerDrag pressValueCell(Cell& cell, const ControlPress& press) {
    return cell.startDrag(press.dc, press.readings);
}

ValueKnob* makeValueKnob(const FaceRow& row, const ControlMaterials& materials) {
    // The face is a surface because ValueKnob::draw copies it whole with BitBlt; the light stays a
    // bitmap because drawMasked paints it with a black key.
    return allocateObject<ValueKnob>(materials.effect, surface(row, materials, 0), bitmap(row, materials, 1),
                                     row.parameter, row.left, row.top, materials.linked);
}

// Needs no device context: starting the turn only records the current value, and painting waits
// until the pointer moves.
PointerDrag pressValueKnob(ValueKnob& knob, const ControlPress& press) { return knob.startDrag(press.readings); }

ParamSlider* makeSlider(const FaceRow& row, const ControlMaterials& materials) {
    // The column and its value box share row.left, with the box's top fixed at kBoxTop. row.slider
    // is dereferenced here, so each row of this type must carry one.
    return allocateObject<ParamSlider>(materials.effect, surface(row, materials, 0), bitmap(row, materials, 1),
                                       row.parameter, row.left, row.top, surface(row, materials, 2),
                                       surface(row, materials, 3), row.left, kBoxTop, row.handleParameter,
                                       row.parameter, *row.slider);
}

// The column places the handle at the press's height; the box fine-adjusts.
PointerDrag pressSlider(ParamSlider& slider, const ControlPress& press) {
    if (press.zone == 0) return slider.startColumnDrag(press.dc, press.y, press.readings);
    return slider.startValueBoxDrag(press.dc, press.readings);
}

}  // namespace

// Not selectable: selectableRowOf passes over these rows.
const ControlType kStepButtonType = typeOf<StepButton, makeStepButton, pressStepButton>(false, false);
const ControlType kVolumeCellType =
    typeOf<VolumeCell, makeValueCell<VolumeCell>, pressValueCell<VolumeCell>>(true, false);
const ControlType kPanCellType = typeOf<PanCell, makeValueCell<PanCell>, pressValueCell<PanCell>>(true, false);
const ControlType kValueKnobType = typeOf<ValueKnob, makeValueKnob, pressValueKnob>(false, false);
// The one type here with paintedFirst set, so drawAll paints the sliders in its first pass.
const ControlType kSliderType = typeOf<ParamSlider, makeSlider, pressSlider>(true, true);
const ControlType kShuffleDisplayType =
    typeOf<ShuffleDisplay, makeValueCell<ShuffleDisplay>, pressValueCell<ShuffleDisplay>>(true, false);
const ControlType kStepLengthDisplayType =
    typeOf<StepLengthDisplay, makeValueCell<StepLengthDisplay>, pressValueCell<StepLengthDisplay>>(true, false);

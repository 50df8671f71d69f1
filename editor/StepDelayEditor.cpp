#include "editor/StepDelayEditor.h"

#include "controls/PanCell.h"
#include "controls/ParamSlider.h"
#include "controls/ShuffleDisplay.h"
#include "controls/StepButton.h"
#include "controls/StepLengthDisplay.h"
#include "controls/ValueKnob.h"
#include "controls/VolumeCell.h"
#include "editor/BitmapIds.h"
#include "editor/EditorWindowClass.h"
#include "editor/FaceLayout.h"
#include "parameters/Parameters.h"
#include "effect/ParameterAccess.h"
#include "base/ModuleState.h"

namespace {

// One rectangle serves every editor; the host is handed its address.
EditorRectangle faceRectangle{0, 0, kFaceHeight, kFaceWidth};

// ADJUST steps by selection, single precision.
float adjustStepFor(std::int32_t selection) {
    if (isStepCell(selection)) return 0.01f;
    switch (selection) {
        case kParamSampleTime:
            return 0.00012658f;  // about a millisecond of 0.1..8 s
        case kParamFeedback:
            return 0.01f;
        case kParamSensitivity:
            return 0.01f;
        case kParamTempo:
            return 0.1f;  // a tenth of a beat per minute
        case kParamShuffle:
            return 0.01f;
        case kParamStepLength:
            return static_cast<float>(1.0 / 87.0);
        default:
            return 0.0f;  // 0..15, 48..50 and anything else do not move
    }
}

enum class PressAction {
    tempoBox,
    sampleTimeBox,
    feedbackBox,
    sensitivityBox,
    shuffleField,
    stepLengthField,
    sampleTimeColumn,
    feedbackColumn,
    sensitivityColumn,
    valueKnob,
    tempoColumn,
    emblem,
    adjustUp,
    adjustDown,
};

struct PressZone {
    FaceZone area;
    PressAction action;
};

// Each table in the order its zones are tested.
constexpr PressZone kBoxZones[] = {
    {kTempoBoxZone, PressAction::tempoBox},       {kSampleTimeBoxZone, PressAction::sampleTimeBox},
    {kFeedbackBoxZone, PressAction::feedbackBox}, {kSensitivityBoxZone, PressAction::sensitivityBox},
    {kShuffleBoxZone, PressAction::shuffleField}, {kStepLengthBoxZone, PressAction::stepLengthField},
};

constexpr PressZone kOtherZones[] = {
    {kSampleTimeColumnZone, PressAction::sampleTimeColumn},
    {kFeedbackColumnZone, PressAction::feedbackColumn},
    {kSensitivityColumnZone, PressAction::sensitivityColumn},
    {kKnobZone, PressAction::valueKnob},
    {kTempoColumnZone, PressAction::tempoColumn},
    {kEmblemZone, PressAction::emblem},
    {kAdjustUpZone, PressAction::adjustUp},
    {kAdjustDownZone, PressAction::adjustDown},
};

template <std::size_t count>
const PressZone* zoneAt(const PressZone (&zones)[count], std::int16_t x, std::int16_t y) {
    for (const PressZone& zone : zones)
        if (zone.area.holds(x, y)) return &zone;
    return nullptr;
}

}  // namespace

StepDelayEditor::StepDelayEditor(ParameterAccess* effect) : EditorBase(effect), controls(effect) {
    // The first bitmap that cannot be loaded ends the construction; the
    // destructor releases what was made before it.
    if (!images.makeAll()) {
        constructionFailed = 1;
        return;
    }
    const bool allCreated = controls.createAll(images);
    aboutShown = 0;

    if (allCreated)
        complete = true;
    else
        constructionFailed = 1;
}

StepDelayEditor::~StepDelayEditor() {
    window.destroyWith(this);
    // An effect closed with its editor still open gives back its opens, so
    // that the last editor of the process can still remove the window class.
    // The unregistering of the last close fails while a window of the class
    // still exists (hosts close the editor before they destroy their window);
    // with this editor's window gone it is tried again.
    EditorWindowClass::removeOpens(opensNotClosed);
    opensNotClosed = 0;
}

std::int32_t StepDelayEditor::getRectangle(EditorRectangle** out) {
    if (out != nullptr) *out = &faceRectangle;
    return 1;
}

std::int32_t StepDelayEditor::open(void* parent) {
    drag = PointerDrag();
    // A host may open again without destroying the window of the last open
    // (hosts keep their own window for the next open).
    window.destroy();
    parentWindow = parent;
    ++opensNotClosed;
    EditorWindowClass::addOpen(editorWindowProc);
    // No window (a parent the window services cannot use, or no display): the
    // host hears 0 and nothing of this open stays behind.
    if (!window.create(static_cast<HWND>(parent), this)) {
        close();
        return 0;
    }
    return 1;
}

// The window the editor made goes with the close: a host that keeps its own
// window for the next editor would show a stale face in it (and two after the
// next open). Gone first, it no longer holds the window class, which the last
// close removes. A close that matches no open of this editor (a host closing
// twice) changes nothing: counted, it would push the shared count below the
// opens still standing and keep the class from ever being registered again
// in this process.
void StepDelayEditor::close() {
    drag = PointerDrag();
    if (opensNotClosed <= 0) return;
    window.destroy();
    --opensNotClosed;
    EditorWindowClass::removeOpens(1);
}

void StepDelayEditor::idle() {
#if !defined(_WIN32)
    // No system message loop serves the window here: the host's idle call, on
    // the thread that opened the editor, delivers its events first.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
#endif
    // A drag whose release never reached the window (the host or another
    // program took the pointer) ends once the buttons are up.
    if (drag.following() && !eitherButtonDown()) drag = PointerDrag();
    EditorBase::idle();
}

void StepDelayEditor::update() { window.sendRefresh(); }

void StepDelayEditor::drawAll(HDC dc) {
    BitBlt(dc, 0, 0, kFaceWidth, kFaceHeight, images.surface(kBitmapBackground), 0, 0, SRCCOPY);
    controls.drawAll(dc);
}

void StepDelayEditor::refreshAll(HDC dc) { controls.refreshAll(dc); }

void StepDelayEditor::handlePress(std::int16_t x, std::int16_t y, HDC dc) {
    if (dragsByMessages) {
        // A press while a drag goes on (the left button again, the right one
        // still held) changes nothing, as it does in a drag that polls.
        if (!drag.following()) drag = pressAt(x, y, dc, DragReadings::fromMessage(x, y));
        return;
    }
    PointerDrag held = pressAt(x, y, dc, DragReadings::fromPointer());
    followUntilRelease(held, dc);
}

void StepDelayEditor::pointerMoved(std::int16_t x, std::int16_t y, HDC dc) { drag.follow(x, y, dc); }

void StepDelayEditor::buttonsReleased(bool eitherStillDown) {
    if (!eitherStillDown) drag = PointerDrag();
}

PointerDrag StepDelayEditor::pressAt(std::int16_t x, std::int16_t y, HDC dc, const DragReadings& readings) {
    if (aboutShown == 1) {
        aboutShown = 0;
        drawAll(dc);
        return {};
    }
    if (y >= kPanCellZoneTop) {
        const int step = stepColumnAt(x);
        if (step < 0) return {};
        selectParameter(kParamStepPan + 2 * step, dc);
        return controls.panCells[step]->startDrag(dc, readings);
    }
    if (y >= kVolumeCellZoneTop) {
        const int step = stepColumnAt(x);
        if (step < 0) return {};
        selectParameter(kParamStepVolume + 2 * step, dc);
        return controls.volumeCells[step]->startDrag(dc, readings);
    }
    if (y >= kStepButtonZoneTop) {
        const int step = stepColumnAt(x);
        if (step >= 0) controls.stepButtons[step]->trackPointer(dc);
        return {};
    }
    const bool inBoxRows = y >= kBoxZoneTop && y <= kBoxZoneBottom;
    const PressZone* zone = inBoxRows ? zoneAt(kBoxZones, x, y) : zoneAt(kOtherZones, x, y);
    if (zone == nullptr) return {};
    switch (zone->action) {
        case PressAction::tempoBox:
            selectParameter(kParamTempo, dc);
            return controls.tempoSlider->startValueBoxDrag(dc, readings);
        case PressAction::sampleTimeBox:
            selectParameter(kParamSampleTime, dc);
            return controls.sampleTimeSlider->startValueBoxDrag(dc, readings);
        case PressAction::feedbackBox:
            selectParameter(kParamFeedback, dc);
            return controls.feedbackSlider->startValueBoxDrag(dc, readings);
        case PressAction::sensitivityBox:
            selectParameter(kParamSensitivity, dc);
            return controls.sensitivitySlider->startValueBoxDrag(dc, readings);
        case PressAction::shuffleField:
            selectParameter(kParamShuffle, dc);
            return controls.shuffleDisplay->startDrag(dc, readings);
        case PressAction::stepLengthField:
            selectParameter(kParamStepLength, dc);
            return controls.stepLengthDisplay->startDrag(dc, readings);
        case PressAction::sampleTimeColumn:
            selectParameter(kParamSampleTime, dc);
            return controls.sampleTimeSlider->startColumnDrag(dc, y, readings);
        case PressAction::feedbackColumn:
            selectParameter(kParamFeedback, dc);
            return controls.feedbackSlider->startColumnDrag(dc, y, readings);
        case PressAction::sensitivityColumn:
            selectParameter(kParamSensitivity, dc);
            return controls.sensitivitySlider->startColumnDrag(dc, y, readings);
        case PressAction::valueKnob:
            return controls.valueKnob->startDrag(readings);
        case PressAction::tempoColumn:
            selectParameter(kParamTempo, dc);
            return controls.tempoSlider->startColumnDrag(dc, y, readings);
        case PressAction::emblem:
            showAbout(dc);
            return {};
        case PressAction::adjustUp:
            adjustSelected(1, dc);
            return {};
        case PressAction::adjustDown:
            adjustSelected(0, dc);
            return {};
    }
    return {};
}

// The newly selected control is painted with its frame by the control
// operation that follows the selection.
void StepDelayEditor::selectParameter(std::int32_t parameter, HDC dc) {
    const std::int32_t previous = controls.selection();
    if (parameter != previous) {
        effect->writeParameter(kParamSelection, static_cast<float>(parameter));
        controls.refreshControlOf(previous, dc);
    }
    controls.valueKnob->refresh(dc);
}

void StepDelayEditor::refreshLinked(std::int32_t parameter, HDC dc) { controls.refreshLinked(parameter, dc); }

// The editor does not limit the value; the effect's write does whatever
// limiting the parameter has, and the host is not told.
void StepDelayEditor::adjustSelected(std::int16_t direction, HDC dc) {
    const std::int32_t selection = controls.selection();
    float value = effect->readParameter(selection);
    const float step = adjustStepFor(selection);
    value = direction == 1 ? value + step : value - step;
    effect->writeParameter(selection, value);
    refreshLinked(kParamSelected, dc);
    effect->writeParameter(kParamValue, value);
    controls.valueKnob->refresh(dc);
}

// The panel is loaded, drawn and released each time. Without its picture the
// face stays as it is, but the panel still counts as shown, so the next press
// only repaints.
void StepDelayEditor::showAbout(HDC dc) {
    aboutShown = 1;
    HBITMAP about = EditorBitmaps::loadFromLibrary(kBitmapAbout);
    if (about == nullptr) return;
    HDC surface = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(surface, about);
    BitBlt(dc, kAboutLeft, 0, kAboutWidth, kFaceHeight, surface, 0, 0, SRCCOPY);
    SelectObject(surface, previous);
    DeleteDC(surface);
    DeleteObject(about);
}

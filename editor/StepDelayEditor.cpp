#include "editor/StepDelayEditor.h"

#include "editor/BitmapIds.h"
#include "editor/EditorWindowClass.h"
#include "editor/FaceLayout.h"
#include "parameters/Parameters.h"
#include "effect/ParameterAccess.h"
#include "base/ModuleState.h"

namespace {

// One rectangle serves every editor; the host is handed its address.
EditorRectangle faceRectangle{0, 0, kFaceHeight, kFaceWidth};

// The presses the editor takes itself, beside its controls'.
enum class EditorAction { about, adjustUp, adjustDown };

struct EditorZone {
    FaceZone area;
    EditorAction action;
};

constexpr EditorZone kEditorZones[] = {
    {kEmblemZone, EditorAction::about},
    {kAdjustUpZone, EditorAction::adjustUp},
    {kAdjustDownZone, EditorAction::adjustDown},
};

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
    if (const ControlHit hit = controls.controlAt(x, y); hit.found()) {
        if (controls.selects(hit)) selectParameter(controls.parameterOf(hit), dc);
        return controls.press(hit, y, dc, readings);
    }
    for (const EditorZone& zone : kEditorZones) {
        if (!zone.area.holds(x, y)) continue;
        switch (zone.action) {
            case EditorAction::about:
                showAbout(dc);
                break;
            case EditorAction::adjustUp:
                adjustSelected(1, dc);
                break;
            case EditorAction::adjustDown:
                adjustSelected(0, dc);
                break;
        }
        break;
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
    controls.refreshKnob(dc);
}

void StepDelayEditor::refreshLinked(std::int32_t parameter, HDC dc) { controls.refreshLinked(parameter, dc); }

// The editor does not limit the value; the effect's write does whatever
// limiting the parameter has, and the host is not told.
void StepDelayEditor::adjustSelected(std::int16_t direction, HDC dc) {
    const std::int32_t selection = controls.selection();
    float value = effect->readParameter(selection);
    const float step = controls.adjustStepOf(selection);
    value = direction == 1 ? value + step : value - step;
    effect->writeParameter(selection, value);
    refreshLinked(kParamSelected, dc);
    effect->writeParameter(kParamValue, value);
    controls.refreshKnob(dc);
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

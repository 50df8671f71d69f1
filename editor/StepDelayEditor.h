// The effect's editor: a fixed 600 x 246 child window painted from bitmaps, with
// the 55 controls that show and change the effect's parameters.
#pragma once

#include <cstdint>

#include "controls/PointerTracking.h"
#include "editor/EditorBase.h"
#include "editor/EditorBitmaps.h"
#include "editor/EditorControls.h"
#include "editor/EditorWindow.h"
#include "platform/WindowServices.h"

class ParameterAccess;

class StepDelayEditor : public EditorBase {
public:
    explicit StepDelayEditor(ParameterAccess* effect);
    ~StepDelayEditor() override;

    std::int32_t getRectangle(EditorRectangle** out) override;
    std::int32_t open(void* parent) override;
    void close() override;
    void idle() override;
    void update() override;

    // Painting and presses, each into the device context it is given.
    void drawAll(HDC dc);
    void refreshAll(HDC dc);
    // A left-button press at client (x, y). On a dragging control it keeps
    // the thread, following the pointer until both buttons are up, unless the
    // editor follows drags by messages.
    void handlePress(std::int16_t x, std::int16_t y, HDC dc);

    // Drags by messages: a press on a dragging control returns at once and
    // the window's pointer messages move the drag on, one step each
    // (`pointerMoved`, client coordinates), until a release leaves both
    // buttons up; the thread serves its host in between. For a host whose
    // window must stay responsive during a drag. Off at construction: a drag
    // then holds the thread, as the VST record's hosts expect.
    void followDragsByMessages() { dragsByMessages = true; }
    bool dragging() const { return drag.following(); }
    void pointerMoved(std::int16_t x, std::int16_t y, HDC dc);
    void buttonsReleased(bool eitherStillDown);

    void selectParameter(std::int32_t parameter, HDC dc);
    void refreshLinked(std::int32_t parameter, HDC dc);
    // Direction 1 adds the selection's step, 0 subtracts it.
    void adjustSelected(std::int16_t direction, HDC dc);
    void showAbout(HDC dc);

    // Whether it obtained every bitmap and control; only then may the effect
    // announce it to the host.
    bool isComplete() const { return complete; }

    HWND editorWindow() const { return window.handle(); }
    bool aboutPanelShown() const { return aboutShown == 1; }

private:
    // Selects and presses the control at (x, y); answers the drag it started,
    // or one that follows nothing.
    PointerDrag pressAt(std::int16_t x, std::int16_t y, HDC dc, const DragReadings& readings);

    EditorWindow window;
    // Declared before the controls, so that the controls, which paint from
    // these bitmaps, go first.
    EditorBitmaps images;
    EditorControls controls;
    std::int16_t aboutShown = 0;
    bool complete = false;
    // Opens of this editor not yet closed, so that a close without an open
    // cannot take another editor's count (see `close`).
    std::int32_t opensNotClosed = 0;
    bool dragsByMessages = false;
    // The drag that messages move on (only when dragsByMessages).
    PointerDrag drag;
};

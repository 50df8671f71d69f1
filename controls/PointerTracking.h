// How a dragging control follows the pointer, and the one-step change that the
// stepping controls make on each movement.
//
// A press on a dragging control starts a `PointerDrag`: its first reading of
// the pointer is the reference, and every further reading is one step of the
// control's. Either the press keeps the thread until both buttons are up,
// reading the pointer as fast as it can (`followUntilRelease`, what an editor
// of the VST record does), or the window's own pointer messages give the
// readings, one step each, and the thread goes back to its host in between (an
// editor whose host must keep running while the user drags).
#pragma once

#include <cstdint>

#include "effect/ParameterAccess.h"
#include "platform/WindowServices.h"

// The coordinate a control follows: y for all but the pan cells.
enum class PointerAxis { vertical, horizontal };

inline int readPointer(PointerAxis axis) {
    POINT point{0, 0};
    GetCursorPos(&point);
    return static_cast<int>(axis == PointerAxis::vertical ? point.y : point.x);
}

// Down while the top bit of the 16-bit state is set. Both buttons are asked on
// every poll, so a drag started with the left button goes on while the right one
// is held.
inline bool eitherButtonDown() {
    const auto left = static_cast<std::int16_t>(GetAsyncKeyState(VK_LBUTTON));
    const auto right = static_cast<std::int16_t>(GetAsyncKeyState(VK_RBUTTON));
    return left < 0 || right < 0;
}

// Where a drag's readings come from: the pointer itself (screen coordinates,
// read at the press and at every poll), or the positions of the window's press
// and pointer messages (client coordinates). A drag compares its readings only
// with each other, so either serves, as long as one drag keeps to one.
class DragReadings {
public:
    static DragReadings fromPointer() { return DragReadings(true, 0, 0); }
    static DragReadings fromMessage(int x, int y) { return DragReadings(false, x, y); }

    // The press's own reading on `axis`.
    int first(PointerAxis axis) const {
        if (pollsPointer) return readPointer(axis);
        return axis == PointerAxis::vertical ? pressY : pressX;
    }

private:
    DragReadings(bool pollsPointer, int x, int y) : pollsPointer(pollsPointer), pressX(x), pressY(y) {}

    bool pollsPointer;
    int pressX, pressY;
};

// A drag in progress: the control that follows, its axis, and the reference,
// which the control's step may move. One that follows nothing (a press on a
// control that does not drag) takes no steps.
class PointerDrag {
public:
    // One step of `control` to `coordinate`, painting into `dc`.
    using Step = void (*)(void* control, int coordinate, int& reference, HDC dc);

    PointerDrag() = default;
    PointerDrag(PointerAxis axis, int reference, Step step, void* control)
        : followAxis(axis), reference(reference), step(step), control(control) {}

    bool following() const { return step != nullptr; }
    PointerAxis axis() const { return followAxis; }
    // A reading at client or screen position (x, y): the control's step on the
    // coordinate of its axis.
    void follow(int x, int y, HDC dc) {
        if (step != nullptr) step(control, followAxis == PointerAxis::vertical ? y : x, reference, dc);
    }

private:
    PointerAxis followAxis = PointerAxis::vertical;
    int reference = 0;
    Step step = nullptr;
    void* control = nullptr;
};

// Keeps the press until both mouse buttons are up, one step after every reading
// of the pointer. The loop neither waits nor dispatches messages: the drag owns
// the window thread.
inline void followUntilRelease(PointerDrag& drag, HDC dc) {
    if (!drag.following()) return;
    while (eitherButtonDown()) {
        POINT point{0, 0};
        GetCursorPos(&point);
        drag.follow(static_cast<int>(point.x), static_cast<int>(point.y), dc);
    }
}

// The `PointerDrag::Step` that calls `step` of a `Control`.
template <class Control, void (Control::*step)(int coordinate, int& reference, HDC dc)>
void stepOf(void* control, int coordinate, int& reference, HDC dc) {
    (static_cast<Control*>(control)->*step)(coordinate, reference, dc);
}

// One step of a stepping drag: moves `base` down or up by `amount`, tells the
// host, and reads back what the effect kept (it clamps). Answers whether the
// parameter's value changed, which is when the control repaints.
inline bool stepParameter(ParameterAccess* effect, std::int32_t parameter, float& base, bool downward, float amount) {
    const float old = effect->readParameter(parameter);
    effect->writeParameterAndTellHost(parameter, downward ? base - amount : base + amount);
    base = effect->readParameter(parameter);
    return base != old;
}

// The pointer-following loop that every dragging control runs, and the one-step
// change that the stepping controls make on each movement.
#pragma once

#include <cstdint>

#include "effect/ParameterAccess.h"
#include "platform/WindowServices.h"

// The screen coordinate a control follows: y for all but the pan cells.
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

// Keeps the press until both mouse buttons are up. The first reading of the
// pointer becomes the reference; `start()` runs once, then `step(coordinate,
// reference)` after every further reading, and may move the reference. The loop
// neither waits nor dispatches messages: the drag owns the window thread.
template <class Start, class Step>
void followPointer(PointerAxis axis, Start&& start, Step&& step) {
    int reference = readPointer(axis);
    start();
    while (eitherButtonDown()) step(readPointer(axis), reference);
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

#include "controls/ValueKnob.h"

#include <cmath>

#include "controls/ControlDrawing.h"
#include "controls/PointerTracking.h"
#include "parameters/Parameters.h"

namespace {
constexpr int kLightSize = 8;
constexpr float kAngleAtTop = 5.105f;   // radians, where value 1 puts the light
constexpr float kSweep = 5.4096632f;    // radians from value 1 back to value 0
constexpr float kTurnPerPixel = 0.02f;  // 50 pixels sweep the whole range
}  // namespace

ValueKnob::ValueKnob(ParameterAccess* effect, HDC knob, HBITMAP light, std::int32_t parameter, std::int32_t left,
                     std::int32_t top, LinkedRefresh linked)
    : effect(effect),
      knob(knob),
      light(light),
      parameter(parameter),
      left(left),
      top(top),
      centreX(left + 44),
      centreY(top + 44),
      width(89),
      height(87),
      radius(27),
      linked(linked) {}

POINT ValueKnob::lightCornerFor(float value) const {
    // The angle counts counter-clockwise from the positive x axis with y up, so
    // the light moves clockwise as the value rises.
    const float angle = static_cast<float>(static_cast<double>(kAngleAtTop) +
                                           static_cast<double>(kSweep) * (1.0 - static_cast<double>(value)));
    const double cosine = std::cos(static_cast<double>(angle));
    const double sine = std::sin(static_cast<double>(angle));
    POINT corner;
    corner.x = static_cast<std::int32_t>(centreX + radius * cosine) - 3;
    corner.y = static_cast<std::int32_t>(centreY - radius * sine) + static_cast<std::int32_t>(-3.0 * sine);
    return corner;
}

void ValueKnob::draw(HDC dc) {
    // The copy of the face also removes the light painted before.
    BitBlt(dc, left, top, width, height, knob, 0, 0, SRCCOPY);
    const float value = effect->readParameter(parameter);
    look.value = value;
    const POINT corner = lightCornerFor(value);
    drawMasked(dc, corner.x, corner.y, kLightSize, kLightSize, light, 0, 0, kBlackKey, nullptr);
}

void ValueKnob::refresh(HDC dc) {
    if (look.take(effect->readParameter(parameter), 0)) draw(dc);
}

PointerDrag ValueKnob::startDrag(const DragReadings& readings) {
    const PointerDrag drag(PointerAxis::vertical, readings.first(PointerAxis::vertical),
                           &stepOf<ValueKnob, &ValueKnob::followTo>, this);
    dragBase = effect->readParameter(parameter);
    return drag;
}

// A turn writes the selected parameter itself and tells the host that index,
// not 48: what the host records then replays onto the parameter that was
// turned, whatever is selected at the time. With a slider (or nothing)
// selected the knob changes nothing.
void ValueKnob::followTo(int pointerY, int& reference, HDC dc) {
    if (pointerY == reference) return;
    const std::int32_t selection = currentSelection(effect);
    if (knobEdits(selection))
        effect->writeParameterAndTellHost(selection, dragBase + kTurnPerPixel * static_cast<float>(reference - pointerY));
    draw(dc);
    linked(parameter, dc);
    dragBase = effect->readParameter(parameter);
    reference = pointerY;
}

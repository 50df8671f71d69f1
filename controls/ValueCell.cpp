#include "controls/ValueCell.h"

namespace {
constexpr float kValueStep = 0.01f;
}  // namespace

ValueCell::ValueCell(const Kind& kind, ParameterAccess* effect, HDC selectedImage, HDC image, std::int32_t parameter,
                     std::int32_t left, std::int32_t top, LinkedRefresh linked)
    : kind(kind),
      effect(effect),
      selectedImage(selectedImage),
      image(image),
      left(left),
      top(top),
      parameter(parameter),
      linked(linked) {}

// The effect stores the selection as a whole number, so the truncating test
// agrees with an exact comparison of the float.
std::int16_t ValueCell::selectedNow() { return currentSelection(effect) == parameter ? 1 : 0; }

// Drawing records what it shows, value and frame, so that a refresh compares
// with what is on the screen: one that compared with the value of the last
// refresh would repaint unchanged controls after a paint, and would leave a
// drag's last value standing if the parameter then returned to that older value.
void ValueCell::draw(HDC dc) {
    look.selected = selectedNow();
    BitBlt(dc, left, top, kind.width, kind.height, look.selected == 1 ? selectedImage : image, 0, 0, SRCCOPY);
    look.value = effect->readParameter(parameter);
    char text[32];
    kind.formatValue(look.value, text, sizeof text);
    drawControlText(dc, left, top, kind.text, text);
}

void ValueCell::refresh(HDC dc) {
    if (look.take(effect->readParameter(parameter), selectedNow())) draw(dc);
}

PointerDrag ValueCell::startDrag(HDC dc, const DragReadings& readings) {
    const PointerDrag drag(kind.axis, readings.first(kind.axis), &stepOf<ValueCell, &ValueCell::followTo>, this);
    dragBase = effect->readParameter(parameter);
    look.selected = 1;
    draw(dc);
    return drag;
}

void ValueCell::followTo(int coordinate, int& reference, HDC dc) {
    if (coordinate >= reference - kind.deadZone && coordinate <= reference + kind.deadZone) return;
    const bool falls = kind.fallsAsCoordinateGrows ? coordinate > reference : coordinate < reference;
    if (stepParameter(effect, parameter, dragBase, falls, kValueStep)) {
        draw(dc);
        linked(parameter, dc);
    }
    reference = coordinate;
}

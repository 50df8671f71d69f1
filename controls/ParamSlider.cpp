/*
 * Paints a slider from two parameters, one placing the handle and one giving the box text, and
 * turns drags into parameter writes. A column drag computes an absolute value from the pointer's
 * height, while a value box drag adds fixed steps to the value the effect last kept. Both start
 * functions prepare the state their follow function uses, and drawing reads the effect again, so
 * the picture shows what was kept.
 */
#include "controls/ParamSlider.h"

#include "controls/ControlDrawing.h"
#include "controls/PointerTracking.h"
#include "parameters/Parameters.h"
#include "parameters/ValueTexts.h"

const SliderVariant kTempoSlider{writeTempoText, 0.1f};
// 0.01 / 7.9 moves the shown capture length by 0.01 s.
const SliderVariant kSampleTimeSlider{writeSampleTimeText, static_cast<float>(0.01 / 7.9)};
const SliderVariant kFeedbackSlider{writeFeedbackText, 0.01f};
const SliderVariant kSensitivitySlider{writeSensitivityText, 0.01f};

// `variant` is held by reference and must outlive the slider.
ParamSlider::ParamSlider(ParameterAccess* effect, HDC column, HBITMAP handle, std::int32_t selectionIndex,
                         std::int32_t columnLeft, std::int32_t columnTop, HDC selectedBox, HDC normalBox,
                         std::int32_t boxLeft, std::int32_t boxTop, std::int32_t handleParameter,
                         std::int32_t textParameter, const SliderVariant& variant)
    : effect(effect),
      column(column),
      selectedBox(selectedBox),
      normalBox(normalBox),
      handle(handle),
      columnLeft(columnLeft),
      columnTop(columnTop),
      boxLeft(boxLeft),
      boxTop(boxTop),
      pixelsPerUnit(139.0f),
      unitsPerPixel(1.0f / 139.0f),
      columnHeight(160),
      columnWidth(53),
      handleHeight(13),
      handleWidth(53),
      handleMargin(6),
      boxHeight(20),
      boxWidth(53),
      selectionIndex(selectionIndex),
      handleParameter(handleParameter),
      textParameter(textParameter),
      variant(variant) {}

// Value 0 puts the handle's top at columnTop + 144 and value 1 at columnTop + 5; 0.5 gives 69.5,
// cut to 69, so columnTop + 75.
std::int32_t ParamSlider::handleTopFor(float value) const {
    // The product of two floats is exact in double precision; it is truncated.
    const double offset = static_cast<double>(pixelsPerUnit) * static_cast<double>(value);
    return columnTop + columnHeight - 2 * handleMargin - 4 - static_cast<std::int32_t>(offset);
}

// Inverse of `handleTopFor`, but for the handle's middle row, 6 pixels below its top: columnTop +
// 150 gives 0 and columnTop + 80 gives 70/139, about 0.504.
float ParamSlider::valueAtHeight(std::int32_t y) const {
    const std::int32_t bottom = columnTop + columnHeight - handleMargin - 4;
    return static_cast<float>(bottom - y) * unitsPerPixel;
}

std::int16_t ParamSlider::selectedNow() { return currentSelection(effect) == selectionIndex ? 1 : 0; }

void ParamSlider::draw(HDC dc) {
    BitBlt(dc, columnLeft, columnTop, columnWidth, columnHeight, column, 0, 0, SRCCOPY);
    const float value = effect->readParameter(handleParameter);
    look.value = value;
    // Must follow the column blit, which wipes out the handle's previous position.
    drawMasked(dc, columnLeft, handleTopFor(value), handleWidth, handleHeight, handle, 0, 0, kYellowKey, nullptr);

    // The frame follows the selection itself rather than a flag kept from the
    // last press or refresh: a selection that moved while the window was closed
    // would otherwise leave a second frame on the face when it is painted again.
    look.selected = selectedNow();
    BitBlt(dc, boxLeft, boxTop, boxWidth, boxHeight, look.selected == 1 ? selectedBox : normalBox, 0, 0, SRCCOPY);
    char text[32];
    formatText(effect->readParameter(textParameter), text, sizeof text);
    drawControlText(dc, boxLeft, boxTop, kValueBoxText, text);
}

void ParamSlider::refresh(HDC dc) {
    if (look.take(effect->readParameter(handleParameter), selectedNow())) draw(dc);
}

PointerDrag ParamSlider::startColumnDrag(HDC dc, std::int32_t pressY, const DragReadings& readings) {
    const PointerDrag drag(PointerAxis::vertical, readings.first(PointerAxis::vertical),
                           &stepOf<ParamSlider, &ParamSlider::followColumnTo>, this);
    // Kept apart from the drag's reference, which may be in screen coordinates; only pointer
    // differences are added to this height.
    dragPressY = pressY;
    // Written before drawing, because `draw` reads the selection back to choose the box's frame.
    effect->writeParameter(kParamSelection, static_cast<float>(selectionIndex));
    look.selected = 1;
    // The press's own height, unclamped: the effect clamps it. The host hears
    // of the drag's values, not of this first one.
    const float value = valueAtHeight(pressY);
    look.value = value;
    effect->writeParameter(handleParameter, value);
    draw(dc);
    return drag;
}

void ParamSlider::followColumnTo(int pointerY, int& reference, HDC dc) {
    const std::int32_t bottom = columnTop + columnHeight - handleMargin - 4;
    const std::int32_t topLimit = columnTop + handleMargin + 5;
    // `reference` stays at the press, so the offset is the whole distance dragged. After a press
    // at columnTop + 80, moving 10 pixels down gives 60/139, about 0.432.
    std::int32_t y = dragPressY + (pointerY - reference);
    // The limits span 139 pixels, values 0 to 1. A pointer beyond them must come back inside
    // before the handle moves again.
    if (y < topLimit) y = topLimit;
    if (y > bottom) y = bottom;
    const float value = valueAtHeight(y);
    // Readings that leave the value unchanged neither notify the host nor repaint.
    if (effect->readParameter(handleParameter) == value) return;
    effect->writeParameterAndTellHost(handleParameter, value);
    draw(dc);
}

PointerDrag ParamSlider::startValueBoxDrag(HDC dc, const DragReadings& readings) {
    const PointerDrag drag(PointerAxis::vertical, readings.first(PointerAxis::vertical),
                           &stepOf<ParamSlider, &ParamSlider::followValueBoxTo>, this);
    dragBase = effect->readParameter(textParameter);
    look.selected = 1;
    draw(dc);
    return drag;
}

void ParamSlider::followValueBoxTo(int pointerY, int& reference, HDC dc) {
    if (pointerY == reference) return;
    // One step per changed reading, however far the pointer went. `dragBase` takes the value the
    // effect kept, so pushing past a limit builds up no excess to undo.
    if (stepParameter(effect, textParameter, dragBase, pointerY > reference, variant.fineStep)) draw(dc);
    reference = pointerY;
}

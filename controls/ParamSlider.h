// A vertical slider (BPM, SAMPLE (t), FEEDBACK, DYNASENS): a column with a
// movable handle and a value box above it that shows the value as text and
// fine-adjusts it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controls/PointerTracking.h"
#include "controls/RefreshRule.h"
#include "effect/ParameterAccess.h"
#include "platform/WindowServices.h"

// What tells the four sliders apart: the text of the value box and the amount
// one movement in the box changes the value by.
struct SliderVariant {
    void (*formatValue)(float value, char* text, std::size_t size);
    float fineStep;
};

extern const SliderVariant kTempoSlider;
extern const SliderVariant kSampleTimeSlider;
extern const SliderVariant kFeedbackSlider;
extern const SliderVariant kSensitivitySlider;

class ParamSlider {
public:
    ParamSlider(ParameterAccess* effect, HDC column, HBITMAP handle, std::int32_t selectionIndex,
                std::int32_t columnLeft, std::int32_t columnTop, HDC selectedBox, HDC normalBox, std::int32_t boxLeft,
                std::int32_t boxTop, std::int32_t handleParameter, std::int32_t textParameter,
                const SliderVariant& variant);

    void draw(HDC dc);
    void refresh(HDC dc);
    // A press on the column at client-area height `pressY`: sets the value
    // there, and the drag it starts moves the handle with the pointer.
    PointerDrag startColumnDrag(HDC dc, std::int32_t pressY, const DragReadings& readings);
    // A press on the value box: the drag it starts fine-adjusts the value.
    PointerDrag startValueBoxDrag(HDC dc, const DragReadings& readings);

    // The value box text for a value of the text parameter.
    void formatText(float value, char* text, std::size_t size) const { variant.formatValue(value, text, size); }
    // Window y of the handle's top for a handle value.
    std::int32_t handleTopFor(float value) const;

private:
    float valueAtHeight(std::int32_t y) const;
    void followColumnTo(int pointerY, int& reference, HDC dc);
    void followValueBoxTo(int pointerY, int& reference, HDC dc);
    std::int16_t selectedNow();

    ParameterAccess* effect;
    HDC column;
    HDC selectedBox;
    HDC normalBox;
    HBITMAP handle;
    std::int32_t columnLeft, columnTop;
    std::int32_t boxLeft, boxTop;
    float pixelsPerUnit;
    float unitsPerPixel;
    std::int32_t columnHeight, columnWidth;
    std::int32_t handleHeight, handleWidth;
    std::int32_t handleMargin;
    std::int32_t boxHeight, boxWidth;
    std::int32_t selectionIndex;
    std::int32_t handleParameter;
    std::int32_t textParameter;
    const SliderVariant& variant;
    // The handle parameter's value and the framed state as last shown.
    ControlLook look;
    // A column drag's press height; a value box drag's value to step from.
    std::int32_t dragPressY = 0;
    float dragBase = 0.0f;
};

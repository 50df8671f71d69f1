// One lens of the step row: shows and switches one step of the pattern.
#pragma once

#include <cstdint>

#include "effect/ParameterAccess.h"
#include "platform/WindowServices.h"

class StepButton {
public:
    StepButton(ParameterAccess* effect, HBITMAP onImage, HBITMAP offImage, std::int32_t parameter, std::int32_t left,
               std::int32_t top);

    void draw(HDC dc);
    void refresh(HDC dc);
    // Switches the step on the press and returns at once.
    void trackPointer(HDC dc);

private:
    std::int32_t readStep();

    // The step as last painted: 1 on, 0 off.
    std::int16_t state;
    ParameterAccess* effect;
    HBITMAP onImage;
    HBITMAP offImage;
    std::int32_t parameter;
    std::int32_t left, top;
};

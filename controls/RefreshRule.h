// What a control showed when it last looked at its parameter, so that a refresh
// repaints only when the value or the selected state changed.
#pragma once

#include <cstdint>

#include "parameters/Parameters.h"
#include "effect/ParameterAccess.h"

struct ControlLook {
    float value = 0.0f;
    std::int16_t selected = 0;

    // Records the new look; answers whether it differs from the recorded one
    // (any difference of the floats counts).
    bool take(float newValue, std::int16_t newSelected) {
        const bool changed = newValue != value || newSelected != selected;
        value = newValue;
        selected = newSelected;
        return changed;
    }
};

// The selection as the cells and sliders read it: truncated toward zero.
inline std::int32_t currentSelection(ParameterAccess* effect) {
    return static_cast<std::int32_t>(effect->readParameter(kParamSelection));
}

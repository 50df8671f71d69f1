// The VALUE knob: shows whichever parameter is selected (parameter 48 reads
// it) and turns it, with a light running round its face.
#pragma once

#include <cstdint>

#include "controls/LinkedRefresh.h"
#include "controls/RefreshRule.h"
#include "effect/ParameterAccess.h"
#include "platform/WindowServices.h"

class ValueKnob {
public:
    ValueKnob(ParameterAccess* effect, HDC knob, HBITMAP light, std::int32_t parameter, std::int32_t left,
              std::int32_t top, LinkedRefresh linked);

    void draw(HDC dc);
    void refresh(HDC dc);
    // The press: turns the knob with vertical pointer movement until both
    // buttons are up.
    void trackPointer(HDC dc);

    // Window position of the light's top-left corner for a value.
    POINT lightCornerFor(float value) const;

private:
    ParameterAccess* effect;
    HDC knob;
    HBITMAP light;
    std::int32_t parameter;
    std::int32_t left, top;
    std::int32_t centreX, centreY;
    std::int32_t width, height;
    std::int32_t radius;
    // Only the value counts; the knob is never selected.
    ControlLook look;
    LinkedRefresh linked;
};

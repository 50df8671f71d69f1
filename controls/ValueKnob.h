// The VALUE knob: shows whichever parameter is selected (parameter 48 reads
// it) and turns it, with a light running round its face.
#pragma once

#include <cstdint>

#include "controls/LinkedRefresh.h"
#include "controls/PointerTracking.h"
#include "controls/RefreshRule.h"
#include "effect/ParameterAccess.h"
#include "platform/WindowServices.h"

class ValueKnob {
public:
    ValueKnob(ParameterAccess* effect, HDC knob, HBITMAP light, std::int32_t parameter, std::int32_t left,
              std::int32_t top, LinkedRefresh linked);

    void draw(HDC dc);
    void refresh(HDC dc);
    // The press: the drag it starts turns the knob with vertical pointer
    // movement.
    PointerDrag startDrag(const DragReadings& readings);

    // Window position of the light's top-left corner for a value.
    POINT lightCornerFor(float value) const;

private:
    void followTo(int pointerY, int& reference, HDC dc);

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
    // The value the drag turns from: what the knob read after the last step.
    float dragBase = 0.0f;
};

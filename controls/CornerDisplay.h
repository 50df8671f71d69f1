// What the two top-corner value boxes share: a selectable box that shows its
// parameter as text and steps it by 0.01 per vertical pointer movement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controls/RefreshRule.h"
#include "host/EffectBase.h"
#include "platform/WindowServices.h"

class StepDelayEditor;

class CornerDisplay {
public:
    void draw(HDC dc);
    void refresh(HDC dc);
    // The press: marks the box selected and steps the value with vertical
    // pointer movement until both buttons are up.
    void trackPointer(HDC dc);

protected:
    struct DisplayKind {
        void (*formatValue)(float value, char* text, std::size_t size);
        // Movements of at most this many pixels from the reference are ignored
        // and do not move the reference.
        int deadZone;
    };

    CornerDisplay(const DisplayKind& kind, EffectBase* effect, HDC selectedBox, HDC box,
                  std::int32_t parameter, std::int32_t left, std::int32_t top,
                  StepDelayEditor* editor);

private:
    std::int16_t selectedNow();

    const DisplayKind& kind;
    EffectBase* effect;
    HDC selectedBox;
    HDC box;
    std::int32_t left, top;
    std::int32_t parameter;
    ControlLook look;
    StepDelayEditor* editor;
};

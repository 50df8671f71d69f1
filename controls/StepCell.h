// What a VOL cell and a PAN cell share: a small selectable cell that shows its
// parameter as text and steps it by 0.01 per pointer movement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controls/ControlDrawing.h"
#include "controls/PointerTracking.h"
#include "controls/RefreshRule.h"
#include "host/EffectBase.h"
#include "platform/WindowServices.h"

class StepDelayEditor;

class StepCell {
public:
    void draw(HDC dc);
    void refresh(HDC dc);
    // The press: marks the cell selected and follows the pointer until both
    // buttons are up.
    void trackPointer(HDC dc);

protected:
    struct CellKind {
        const TextStyle& text;
        void (*formatValue)(float value, char* text, std::size_t size);
        PointerAxis axis;
        // Volume falls as the pointer goes down (y grows); pan falls as it goes
        // left (x shrinks).
        bool fallsAsCoordinateGrows;
    };

    StepCell(const CellKind& kind, EffectBase* effect, HDC selectedCell, HDC cell,
             std::int32_t parameter, std::int32_t left, std::int32_t top, StepDelayEditor* editor);

private:
    std::int16_t selectedNow();

    const CellKind& kind;
    EffectBase* effect;
    HDC selectedCell;
    HDC cell;
    std::int32_t left, top;
    std::int32_t parameter;
    ControlLook look;
    StepDelayEditor* editor;
};

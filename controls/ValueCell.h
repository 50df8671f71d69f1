// A selectable cell or box that shows its parameter as text and steps it by
// 0.01 per pointer movement: the VOL and PAN cells and the two top-corner
// value boxes, each configured by a `Kind`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controls/ControlDrawing.h"
#include "controls/LinkedRefresh.h"
#include "controls/PointerTracking.h"
#include "controls/RefreshRule.h"
#include "effect/ParameterAccess.h"
#include "platform/WindowServices.h"

class ValueCell {
public:
    void draw(HDC dc);
    void refresh(HDC dc);
    // The press: marks the cell selected; the drag it starts steps the value
    // with every movement of the pointer.
    PointerDrag startDrag(HDC dc, const DragReadings& readings);

protected:
    // The step cells' images and the corner boxes'.
    static constexpr int kCellWidth = 28, kCellHeight = 13;
    static constexpr int kBoxWidth = 53, kBoxHeight = 20;

    struct Kind {
        int width;
        int height;
        const TextStyle& text;
        void (*formatValue)(float value, char* text, std::size_t size);
        PointerAxis axis;
        // Volume and the boxes fall as the pointer goes down (y grows); pan
        // falls as it goes left (x shrinks).
        bool fallsAsCoordinateGrows;
        // Movements of at most this many pixels from the reference are ignored
        // and do not move the reference.
        int deadZone;
    };

    ValueCell(const Kind& kind, ParameterAccess* effect, HDC selectedImage, HDC image, std::int32_t parameter,
              std::int32_t left, std::int32_t top, LinkedRefresh linked);

private:
    std::int16_t selectedNow();
    void followTo(int coordinate, int& reference, HDC dc);

    const Kind& kind;
    ParameterAccess* effect;
    HDC selectedImage;
    HDC image;
    std::int32_t left, top;
    std::int32_t parameter;
    ControlLook look;
    LinkedRefresh linked;
    // The value the drag steps from: what the effect kept after the last step.
    float dragBase = 0.0f;
};

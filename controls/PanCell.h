// A PAN cell: the stereo position of one step, shown as L99..C..R99 and dragged
// left and right.
#pragma once

#include "controls/ValueCell.h"

class PanCell : public ValueCell {
public:
    PanCell(ParameterAccess* effect, HDC selectedCell, HDC cell, std::int32_t parameter, std::int32_t left,
            std::int32_t top, LinkedRefresh linked);

    static void formatText(float value, char* text, std::size_t size);

private:
    static const Kind kind;
};

// A PAN cell: the stereo position of one step, shown as L99..C..R99 and dragged
// left and right.
#pragma once

#include "controls/StepCell.h"

class PanCell : public StepCell {
public:
    PanCell(EffectBase* effect, HDC selectedCell, HDC cell, std::int32_t parameter,
            std::int32_t left, std::int32_t top, StepDelayEditor* editor);

    static void formatText(float value, char* text, std::size_t size);

private:
    static const CellKind kind;
};

// A VOL cell: the level of one step, shown as 0 to 99 and dragged up and down.
#pragma once

#include "controls/ValueCell.h"

class VolumeCell : public ValueCell {
public:
    VolumeCell(ParameterAccess* effect, HDC selectedCell, HDC cell, std::int32_t parameter, std::int32_t left,
               std::int32_t top, LinkedRefresh linked);

    static void formatText(float value, char* text, std::size_t size);

private:
    static const Kind kind;
};

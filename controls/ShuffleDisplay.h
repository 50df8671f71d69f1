// The top-left box (G): the amount of the per-step timing offsets, in percent.
#pragma once

#include "controls/ValueCell.h"

class ShuffleDisplay : public ValueCell {
public:
    ShuffleDisplay(ParameterAccess* effect, HDC selectedBox, HDC box, std::int32_t parameter, std::int32_t left,
                   std::int32_t top, LinkedRefresh linked);

    static void formatText(float value, char* text, std::size_t size);

private:
    static const Kind kind;
};

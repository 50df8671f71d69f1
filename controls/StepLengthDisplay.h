// The top-right box (S): the step length as a multiple of a note value, such as
// 3/16 or 2/8T.
#pragma once

#include "controls/ValueCell.h"

class StepLengthDisplay : public ValueCell {
public:
    StepLengthDisplay(ParameterAccess* effect, HDC selectedBox, HDC box, std::int32_t parameter, std::int32_t left,
                      std::int32_t top, LinkedRefresh linked);

    static void formatText(float value, char* text, std::size_t size);

private:
    static const Kind kind;
};

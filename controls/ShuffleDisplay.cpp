/*
 * Sets up the shared value cell as a corner box with shuffle text, where dragging down lowers the
 * value and dragging up raises it.
 */
#include "controls/ShuffleDisplay.h"

#include "parameters/ValueTexts.h"

// Every movement of the pointer's height makes one step.
const ValueCell::Kind ShuffleDisplay::kind{
    kBoxWidth, kBoxHeight, kValueBoxText, &ShuffleDisplay::formatText, PointerAxis::vertical, true, 0};

// The base keeps a reference to `kind`, which is static and so outlives it.
ShuffleDisplay::ShuffleDisplay(ParameterAccess* effect, HDC selectedBox, HDC box, std::int32_t parameter,
                               std::int32_t left, std::int32_t top, LinkedRefresh linked)
    : ValueCell(kind, effect, selectedBox, box, parameter, left, top, linked) {}

void ShuffleDisplay::formatText(float value, char* text, std::size_t size) { writeShuffleText(value, text, size); }

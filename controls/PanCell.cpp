/*
 * Configures the shared value cell for horizontal dragging and pan text; painting, selection and
 * stepping come from the base class.
 */
#include "controls/PanCell.h"

#include "parameters/ValueTexts.h"

// With no dead zone, a one-pixel move right raises the value.
const ValueCell::Kind PanCell::kind{
    kCellWidth, kCellHeight, kPanCellText, &PanCell::formatText, PointerAxis::horizontal, false, 0};

PanCell::PanCell(ParameterAccess* effect, HDC selectedCell, HDC cell, std::int32_t parameter, std::int32_t left,
                 std::int32_t top, LinkedRefresh linked)
    : ValueCell(kind, effect, selectedCell, cell, parameter, left, top, linked) {}

void PanCell::formatText(float value, char* text, std::size_t size) { writePanText(value, text, size); }

#include "controls/PanCell.h"

#include "parameters/ValueTexts.h"

const StepCell::CellKind PanCell::kind{kPanCellText, &PanCell::formatText, PointerAxis::horizontal,
                                       false};

PanCell::PanCell(EffectBase* effect, HDC selectedCell, HDC cell, std::int32_t parameter,
                 std::int32_t left, std::int32_t top, StepDelayEditor* editor)
    : StepCell(kind, effect, selectedCell, cell, parameter, left, top, editor) {}

void PanCell::formatText(float value, char* text, std::size_t size) { writePanText(value, text, size); }

#include "controls/PanCell.h"

#include <cstdio>

const StepCell::CellKind PanCell::kind{kPanCellText, &PanCell::formatText, PointerAxis::horizontal,
                                       false};

PanCell::PanCell(EffectBase* effect, HDC selectedCell, HDC cell, std::int32_t parameter,
                 std::int32_t left, std::int32_t top, StepDelayEditor* editor)
    : StepCell(kind, effect, selectedCell, cell, parameter, left, top, editor) {}

// Comparisons and the product are single precision; the centre zone is open at
// both ends, so 0.49 and 0.51 themselves read L 2 and R 2.
void PanCell::formatText(float value, char* text, std::size_t size) {
    if (value < 0.51f && value > 0.49f) {
        std::snprintf(text, size, "C");
    } else if (value < 0.5f) {
        const float amount = (0.5f - value) * 198.0f;
        std::snprintf(text, size, "L%2.0f", static_cast<double>(amount));
    } else {
        const float amount = (value - 0.5f) * 198.0f;
        std::snprintf(text, size, "R%2.0f", static_cast<double>(amount));
    }
}

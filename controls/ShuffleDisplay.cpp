#include "controls/ShuffleDisplay.h"

#include "parameters/ValueTexts.h"

// Every movement of the pointer's height makes one step.
const CornerDisplay::DisplayKind ShuffleDisplay::kind{&ShuffleDisplay::formatText, 0};

ShuffleDisplay::ShuffleDisplay(EffectBase* effect, HDC selectedBox, HDC box, std::int32_t parameter,
                               std::int32_t left, std::int32_t top, StepDelayEditor* editor)
    : CornerDisplay(kind, effect, selectedBox, box, parameter, left, top, editor) {}

void ShuffleDisplay::formatText(float value, char* text, std::size_t size) {
    writeShuffleText(value, text, size);
}

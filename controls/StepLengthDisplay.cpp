#include "controls/StepLengthDisplay.h"

#include "parameters/ValueTexts.h"

// The pointer must move more than 4 pixels from the reference to make a step.
const CornerDisplay::DisplayKind StepLengthDisplay::kind{&StepLengthDisplay::formatText, 4};

StepLengthDisplay::StepLengthDisplay(EffectBase* effect, HDC selectedBox, HDC box,
                                     std::int32_t parameter, std::int32_t left, std::int32_t top,
                                     StepDelayEditor* editor)
    : CornerDisplay(kind, effect, selectedBox, box, parameter, left, top, editor) {}

void StepLengthDisplay::formatText(float value, char* text, std::size_t size) {
    writeStepLengthText(value, text, size);
}

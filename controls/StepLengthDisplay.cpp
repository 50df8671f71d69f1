#include "controls/StepLengthDisplay.h"

#include "parameters/ValueTexts.h"

// The pointer must move more than 4 pixels from the reference to make a step.
const ValueCell::Kind StepLengthDisplay::kind{
    kBoxWidth, kBoxHeight, kValueBoxText, &StepLengthDisplay::formatText, PointerAxis::vertical, true, 4};

StepLengthDisplay::StepLengthDisplay(ParameterAccess* effect, HDC selectedBox, HDC box, std::int32_t parameter,
                                     std::int32_t left, std::int32_t top, LinkedRefresh linked)
    : ValueCell(kind, effect, selectedBox, box, parameter, left, top, linked) {}

void StepLengthDisplay::formatText(float value, char* text, std::size_t size) {
    writeStepLengthText(value, text, size);
}

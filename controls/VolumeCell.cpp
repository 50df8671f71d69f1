#include "controls/VolumeCell.h"

#include "parameters/ValueTexts.h"

const StepCell::CellKind VolumeCell::kind{kVolumeCellText, &VolumeCell::formatText,
                                          PointerAxis::vertical, true};

VolumeCell::VolumeCell(EffectBase* effect, HDC selectedCell, HDC cell, std::int32_t parameter,
                       std::int32_t left, std::int32_t top, StepDelayEditor* editor)
    : StepCell(kind, effect, selectedCell, cell, parameter, left, top, editor) {}

void VolumeCell::formatText(float value, char* text, std::size_t size) { writeVolumeText(value, text, size); }

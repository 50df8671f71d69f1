/*
 * Configures ValueCell as a volume cell by handing it one constant kind with the size, drag axis
 * and text writer; drawing, refreshing and dragging are inherited.
 */
#include "controls/VolumeCell.h"

#include "parameters/ValueTexts.h"

const ValueCell::Kind VolumeCell::kind{
    kCellWidth, kCellHeight, kVolumeCellText, &VolumeCell::formatText, PointerAxis::vertical, true, 0};

VolumeCell::VolumeCell(ParameterAccess* effect, HDC selectedCell, HDC cell, std::int32_t parameter, std::int32_t left,
                       std::int32_t top, LinkedRefresh linked)
    : ValueCell(kind, effect, selectedCell, cell, parameter, left, top, linked) {}

void VolumeCell::formatText(float value, char* text, std::size_t size) { writeVolumeText(value, text, size); }

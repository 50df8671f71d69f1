#include "controls/StepCell.h"

#include "editor/StepDelayEditor.h"

namespace {
constexpr int kCellWidth = 28;
constexpr int kCellHeight = 13;
constexpr float kCellStep = 0.01f;
}  // namespace

StepCell::StepCell(const CellKind& kind, EffectBase* effect, HDC selectedCell, HDC cell,
                   std::int32_t parameter, std::int32_t left, std::int32_t top,
                   StepDelayEditor* editor)
    : kind(kind), effect(effect), selectedCell(selectedCell), cell(cell), left(left), top(top),
      parameter(parameter), editor(editor) {}

std::int16_t StepCell::selectedNow() { return currentSelection(effect) == parameter ? 1 : 0; }

// Drawing records what it shows, value and frame, so that a refresh compares
// with what is on the screen: one that compared with the value of the last
// refresh would repaint unchanged controls after a paint, and would leave a
// drag's last value standing if the parameter then returned to that older value.
void StepCell::draw(HDC dc) {
    look.selected = selectedNow();
    BitBlt(dc, left, top, kCellWidth, kCellHeight, look.selected == 1 ? selectedCell : cell, 0, 0,
           SRCCOPY);
    look.value = effect->readParameter(parameter);
    char text[32];
    kind.formatValue(look.value, text, sizeof text);
    drawControlText(dc, left, top, kind.text, text);
}

void StepCell::refresh(HDC dc) {
    if (look.take(effect->readParameter(parameter), selectedNow())) draw(dc);
}

void StepCell::trackPointer(HDC dc) {
    float base = 0.0f;
    followPointer(
        kind.axis,
        [&] {
            base = effect->readParameter(parameter);
            look.selected = 1;
            draw(dc);
        },
        [&](int coordinate, int& reference) {
            if (coordinate == reference) return;
            const bool falls = kind.fallsAsCoordinateGrows ? coordinate > reference
                                                           : coordinate < reference;
            if (stepParameter(effect, parameter, base, falls, kCellStep)) {
                draw(dc);
                editor->refreshLinked(parameter, dc);
            }
            reference = coordinate;
        });
}

#include "controls/StepLengthDisplay.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// The engine's step-length rows: selectors up to `last` count multiples of the
// row's note value from `base`.
struct NoteRow {
    double last;
    double base;
    const char* note;
};

constexpr NoteRow kNoteRows[] = {
    {24, 0, "16T"}, {40, 24, "16"}, {50, 40, "16."}, {62, 50, "8T"}, {70, 62, "8"},
    {75, 70, "8."}, {81, 75, "4T"}, {85, 81, "4"},   {87, 85, "4."},
};

}  // namespace

// The pointer must move more than 4 pixels from the reference to make a step.
const CornerDisplay::DisplayKind StepLengthDisplay::kind{&StepLengthDisplay::formatText, 4};

StepLengthDisplay::StepLengthDisplay(EffectBase* effect, HDC selectedBox, HDC box,
                                     std::int32_t parameter, std::int32_t left, std::int32_t top,
                                     StepDelayEditor* editor)
    : CornerDisplay(kind, effect, selectedBox, box, parameter, left, top, editor) {}

// The selector is worked out in double precision from the single-precision
// value, where the engine rounds the sum to single precision first: a value a
// few millionths below a boundary may show one selector less than it plays.
void StepLengthDisplay::formatText(float value, char* text, std::size_t size) {
    const double selector = std::floor(86.0 * static_cast<double>(value) + 1.5);
    // The effect keeps the value within 0..1 (selectors 1..87); anything past the
    // last row is shown with it rather than read past the table.
    const NoteRow* row = &kNoteRows[std::size(kNoteRows) - 1];
    for (const NoteRow& candidate : kNoteRows) {
        if (selector <= candidate.last) {
            row = &candidate;
            break;
        }
    }
    std::snprintf(text, size, "%2.0f/%s", selector - row->base, row->note);
}

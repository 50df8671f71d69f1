// The step-length selector: the value 0..1 chooses one of 87 selectors, and
// each selector a multiple of a note value, such as 3/16 or 2/8T.
#pragma once

#include <cmath>
#include <cstddef>
#include <iterator>

struct StepLengthRow {
    int last;          // last selector of the row
    int base;          // selector - base = the multiple of the note value (1..last - base)
    float divisor;     // notes of this value in a bar; the dotted rows use rounded thirds
    const char* note;  // as the box shows it

    constexpr int count() const { return last - base; }
};

// Rows in the order they are tested.
inline constexpr StepLengthRow kStepLengthRows[] = {
    {24, 0, 24.0f, "16T"}, {40, 24, 16.0f, "16"}, {50, 40, 10.66667f, "16."},
    {62, 50, 12.0f, "8T"}, {70, 62, 8.0f, "8"},   {75, 70, 5.33333f, "8."},
    {81, 75, 6.0f, "4T"},  {85, 81, 4.0f, "4"},   {87, 85, 2.66667f, "4."},
};

// The selector the engine plays: the sum is rounded to single precision first.
inline int playedStepLengthSelector(float value) {
    const float sum = static_cast<float>(86.0 * static_cast<double>(value) + 1.5);
    return static_cast<int>(std::floor(sum));
}

// The selector the box shows, worked out in double precision from the
// single-precision value: a value a few millionths below a boundary shows one
// selector less than it plays.
inline double shownStepLengthSelector(float value) { return std::floor(86.0 * static_cast<double>(value) + 1.5); }

// The row of a selector. The effect keeps the value within 0..1 (selectors
// 1..87); anything past the last row takes it rather than read past the table.
inline const StepLengthRow& stepLengthRowFor(double selector) {
    for (const StepLengthRow& row : kStepLengthRows)
        if (selector <= row.last) return row;
    return kStepLengthRows[std::size(kStepLengthRows) - 1];
}

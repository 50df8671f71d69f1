// How a written value becomes the value a parameter keeps: held within the
// range of its row, the tempo's two forms, the selection as an index. The
// engine keeps its settings by these rules, and so does every front end that
// keeps a copy of the values of an engine elsewhere (the LV2 editor's).
#pragma once

#include <cstdint>

#include "parameters/Parameters.h"

// A value above the top becomes the top; one that is not at least the bottom
// (not a number included) becomes the bottom. Not a number is taken out first by
// the quiet test: an ordered comparison with it raises the invalid exception.
constexpr float holdWithin(float value, float bottom, float top) {
    if (value != value) return bottom;
    if (value > top) return top;
    if (!(value >= bottom)) return bottom;
    return value;
}

// Within the range the parameter table gives the parameter.
constexpr float holdInRangeOf(std::int32_t parameter, float value) {
    const ParameterDescription& range = describeParameter(parameter);
    return holdWithin(value, range.minimum, range.maximum);
}

// The normalized tempo (parameter 50) of beats per minute already held within
// 50..250, rounded once to single precision.
constexpr float normalizedTempo(float heldBpm) {
    return static_cast<float>((static_cast<double>(heldBpm) - 50.0) / 200.0);
}

// The parameter index a selection value names: truncation toward zero, held at
// the ends of the integer range; not a number selects nothing (0). The top is
// the largest integer a float holds exactly below 2^31: the selection reads
// back as a float, and readers convert that float to an integer again, which
// 2^31 (the float nearest 2147483647) is not.
constexpr std::int32_t selectionIndexOf(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return 2147483520;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

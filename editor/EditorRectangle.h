#pragma once

#include <cstdint>

// The rectangle whose address an editor hands to the host: 8 bytes.
struct EditorRectangle {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

static_assert(sizeof(EditorRectangle) == 8, "EditorRectangle must be 8 bytes");

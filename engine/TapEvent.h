// One booked replay of a capture: a node of the tap scheduler's fixed ring.
#pragma once

#include <cstdint>

#include "engine/EchoKernels.h"

struct TapEvent {
    std::int32_t start = 0;      // position of the next sample to play, on the scheduler's counter
    std::int32_t remaining = 0;  // samples still to play
    std::int32_t source = 0;     // read position in the capture ring
    float gain = 0.0f;
    float pan = 0.0f;  // 0 = output 1 only, 1 = output 2 only, 0.5 = both at full level
    // The pan as the kernels apply it, worked out at booking so that no block
    // repeats it.
    PanKind panKind = PanKind::bothFull;
    float panFactor = 1.0f;
    // Count of bookings when this tap was booked: the order of the taps in
    // use, in which they add to the lines.
    std::uint32_t booking = 0;
    TapEvent* previous = nullptr;
    TapEvent* next = nullptr;
};

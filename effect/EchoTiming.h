// What the echo's timing follows: the tempo (where the taps of an onset fall)
// and the step length in samples (how far apart the echo repeats). A write to
// the tempo or the step length that leaves both as they were, as hosts send
// when they replay automation or re-send what they read, must not clear the
// echo.
#pragma once

#include <cstdint>

#include "engine/PatternState.h"

struct EchoTiming {
    float tempo;
    std::int32_t stepSamples;

    bool operator==(const EchoTiming&) const = default;
};

inline EchoTiming echoTimingOf(const PatternState& pattern) {
    return {pattern.tempoBpm(), pattern.stepLengthSamples()};
}

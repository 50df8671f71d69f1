// One stored setting of the effect: the pattern, the six global settings and a
// name. Values are kept exactly as written; the engine does the clamping.
#pragma once

#include <atomic>
#include <cstdint>

#include "effect/ProgramName.h"
#include "parameters/Parameters.h"

struct Program {
    Program();

    static constexpr int kSteps = kStepCount;

    // Written by parameter writes from the host's and the editor's threads.
    std::atomic<float> stepValues[kSteps];
    std::atomic<float> stepVolumes[kSteps];
    std::atomic<float> stepPans[kSteps];
    std::atomic<float> tempo;
    std::atomic<float> sampleTime;
    std::atomic<float> feedback;
    std::atomic<float> sensitivity;
    std::atomic<float> shuffle;
    std::atomic<float> stepLength;
    // Renamed and read by the host, on threads of its own.
    ProgramName name;
};

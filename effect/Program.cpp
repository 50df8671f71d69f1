#include "effect/Program.h"

Program::Program()
    : tempo(120.0f),
      sampleTime(0.17722f),  // a capture of about 1.5 seconds
      feedback(0.3f),
      sensitivity(0.02f),
      shuffle(0.0f),
      stepLength(0.82558f),  // two dotted eighths
      name("Pulsetrail Preset") {
    for (int i = 0; i < kSteps; ++i) {
        stepValues[i].store(0.0f, std::memory_order_relaxed);
        stepVolumes[i].store(0.51f, std::memory_order_relaxed);
        stepPans[i].store(0.5f, std::memory_order_relaxed);
    }
}

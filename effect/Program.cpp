#include "effect/Program.h"

namespace {
constexpr float defaultOf(std::int32_t index) { return describeParameter(index).defaultValue; }
}  // namespace

// The defaults of the parameter table: a capture of about 1.5 seconds, a step
// of two dotted eighths at 120 BPM.
Program::Program()
    : tempo(defaultOf(kParamTempo)),
      sampleTime(defaultOf(kParamSampleTime)),
      feedback(defaultOf(kParamFeedback)),
      sensitivity(defaultOf(kParamSensitivity)),
      shuffle(defaultOf(kParamShuffle)),
      stepLength(defaultOf(kParamStepLength)),
      name("Pulsetrail Preset") {
    for (int i = 0; i < kSteps; ++i) {
        stepValues[i].store(defaultOf(kParamStepOn + i), std::memory_order_relaxed);
        stepVolumes[i].store(defaultOf(kParamStepVolume + 2 * i), std::memory_order_relaxed);
        stepPans[i].store(defaultOf(kParamStepPan + 2 * i), std::memory_order_relaxed);
    }
}

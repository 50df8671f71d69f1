/*
 * Stores the musical settings, most of them first held to their parameter's range, and works out
 * the sample lengths and the bar fraction when a setting changes, so that reading them takes
 * little more than a load. Tempo and sample time depend on the stored rate; the step length is
 * kept as a fraction of the bar and becomes samples only on reading. The tap scheduler copies the
 * values when an onset fires, so a change reaches later bookings, not taps already booked.
 */
#include "engine/PatternState.h"

#include <cmath>

#include "parameters/Parameters.h"
#include "parameters/StepLengths.h"
#include "parameters/ValueLimits.h"
#include "parameters/ValueScales.h"

PatternState::PatternState(float sampleRate)
    : timingOffsets{0.0f,    0.0387f,  0.0309f, -0.09192f, 0.04639f, -0.01546f, 0.0805f, -0.0687f,
                    0.0472f, -0.0232f, 0.047f,  -0.0163f,  0.0464f,  -0.0533f,  0.0851f, -0.0541f},
      rate(sampleRate) {
    // The atomic arrays have no initial values in the class, so each step is set here: off, full
    // volume, centre pan. The derived lengths keep their initial values until a setter runs.
    for (int step = 0; step < kStepCount; ++step) {
        stepOnFlags[step].store(0, relaxed);
        stepVolumes[step].store(1.0f, relaxed);
        stepPans[step].store(0.5f, relaxed);
    }
}

// Only exactly 1 switches a step on; 0.99 or not-a-number leaves it off.
void PatternState::setStepOn(int step, float value) { stepOnFlags[step].store(value == 1.0f ? 1 : 0, relaxed); }

float PatternState::stepOn(int step) const { return stepOnFlags[step].load(relaxed) != 0 ? 1.0f : 0.0f; }

void PatternState::setStepVolume(int step, float value) {
    // Volume and pan parameters alternate, two indices per step: step 3's volume is
    // kParamStepVolume + 6.
    stepVolumes[step].store(holdInRangeOf(kParamStepVolume + 2 * step, value), relaxed);
}

float PatternState::stepVolume(int step) const { return stepVolumes[step].load(relaxed); }

void PatternState::setStepPan(int step, float value) {
    stepPans[step].store(holdInRangeOf(kParamStepPan + 2 * step, value), relaxed);
}

float PatternState::stepPan(int step) const { return stepPans[step].load(relaxed); }

void PatternState::setSelection(std::int32_t selection) { selectedParameter.store(selection, relaxed); }

float PatternState::selection() const { return static_cast<float>(selectedParameter.load(relaxed)); }

void PatternState::setTempoNormalized(float value) {
    const float x = holdInRangeOf(kParamTempoNorm, value);
    tempoNorm.store(x, relaxed);
    const double tenths = tempoTenths(x);
    const double r = static_cast<double>(rate.load(relaxed));
    // A sixteenth lasts 15 / bpm seconds, or 150 / tenths. At 120 bpm (1200 tenths) and 44100 Hz
    // that is 5512.5 samples, and the bar below is sixteen times as long, 88200.
    sixteenthSamples.store(static_cast<float>((150.0 / tenths) * r), relaxed);
    barSamples.store(static_cast<float>((2400.0 / tenths) * r), relaxed);
    tempoBeats.store(tempoFromTenths(tenths), relaxed);
}

float PatternState::tempoNormalized() const { return tempoNorm.load(relaxed); }

void PatternState::setTempoBpm(float value) {
    const float bpm = holdInRangeOf(kParamTempo, value);
    tempoBeats.store(bpm, relaxed);
    const float normalized = normalizedTempo(bpm);
    tempoNorm.store(normalized, relaxed);
    // Derives the lengths in one place, and replaces the bpm stored above with the one worked out
    // from the tenths.
    setTempoNormalized(normalized);
}

float PatternState::tempoBpm() const { return tempoBeats.load(relaxed); }

void PatternState::setSampleTime(float value) {
    const float x = holdInRangeOf(kParamSampleTime, value);
    sampleTimeNormalized.store(x, relaxed);
    captureSamples.store(static_cast<std::int32_t>(sampleTimeSeconds(x) * static_cast<double>(rate.load(relaxed))),
                         relaxed);
}

float PatternState::sampleTime() const { return sampleTimeNormalized.load(relaxed); }

std::int32_t PatternState::sampleLength() const { return captureSamples.load(relaxed); }

void PatternState::setFeedback(float value) { feedbackAmount.store(holdInRangeOf(kParamFeedback, value), relaxed); }

float PatternState::feedback() const { return feedbackAmount.load(relaxed); }

// Kept for reading back; the detector's thresholds are set separately, through
// TapScheduler::setSensitivity.
void PatternState::setSensitivity(float value) {
    sensitivityAmount.store(holdInRangeOf(kParamSensitivity, value), relaxed);
}

float PatternState::sensitivity() const { return sensitivityAmount.load(relaxed); }

void PatternState::setShuffle(float value) { shuffleAmount.store(holdInRangeOf(kParamShuffle, value), relaxed); }

float PatternState::shuffle() const { return shuffleAmount.load(relaxed); }

void PatternState::setStepLength(float value) {
    const float x = holdInRangeOf(kParamStepLength, value);
    stepLengthNormalized.store(x, relaxed);
    const int selector = playedStepLengthSelector(x);  // 1..87: the clamp keeps it within the table
    const StepLengthRow& row = stepLengthRowFor(selector);
    const double multiple = static_cast<double>(selector - row.base);
    // Independent of tempo and rate, so neither has to update it.
    stepFactorOfBar.store(static_cast<float>(multiple / static_cast<double>(row.divisor)), relaxed);
}

float PatternState::stepLength() const { return stepLengthNormalized.load(relaxed); }

float PatternState::stepFactor() const { return stepFactorOfBar.load(relaxed); }

std::int32_t PatternState::stepLengthSamples() const {
    // A factor of 0.25 on a bar of 88200 gives 22050.
    return static_cast<std::int32_t>(static_cast<double>(barSamples.load(relaxed)) *
                                     static_cast<double>(stepFactorOfBar.load(relaxed)));
}

std::int32_t PatternState::barLength() const { return static_cast<std::int32_t>(barSamples.load(relaxed)); }

// Left fractional because the scheduler multiplies it: fifteen times 5512.5 is 82687.5, but a
// truncated 5512 would give 82680.
float PatternState::sixteenthLength() const { return sixteenthSamples.load(relaxed); }

float PatternState::timingOffset(int step) const { return timingOffsets[step]; }

// The stored tempo and sample time are what their setters stored, so setting
// them again changes nothing but the lengths.
void PatternState::setSampleRate(float sampleRate) {
    // Must come first, as both setters below read the rate.
    rate.store(sampleRate, relaxed);
    setTempoNormalized(tempoNorm.load(relaxed));
    setSampleTime(sampleTimeNormalized.load(relaxed));
}

// Every musical setting of the engine, kept in the form the audio path reads:
// the 16-step pattern, the timing-offset table, the tempo and the lengths that
// follow from it in samples.
//
// Setters run on the parameter thread while the audio thread reads at an
// onset, so every setting and derived length is an atomic accessed with
// relaxed order (a plain aligned load or store on the targets we build for).
#pragma once

#include <atomic>
#include <cstdint>

#include "parameters/Parameters.h"

class PatternState {
public:
    static constexpr int kStepCount = ::kStepCount;

    explicit PatternState(float sampleRate);

    void setStepOn(int step, float value);
    float stepOn(int step) const;
    void setStepVolume(int step, float value);
    float stepVolume(int step) const;
    void setStepPan(int step, float value);
    float stepPan(int step) const;

    void setSelection(std::int32_t selection);
    float selection() const;

    void setTempoNormalized(float value);
    float tempoNormalized() const;
    void setTempoBpm(float value);
    float tempoBpm() const;

    void setSampleTime(float value);
    float sampleTime() const;
    std::int32_t sampleLength() const;

    void setFeedback(float value);
    float feedback() const;
    void setSensitivity(float value);
    float sensitivity() const;
    void setShuffle(float value);
    float shuffle() const;

    void setStepLength(float value);
    float stepLength() const;
    float stepFactor() const;
    std::int32_t stepLengthSamples() const;

    std::int32_t barLength() const;
    float sixteenthLength() const;
    float timingOffset(int step) const;

    // A new rate (usable, base/SampleRate.h): the lengths in samples are
    // worked out again from the stored tempo and sample time, as if every
    // setting had been written at that rate.
    void setSampleRate(float sampleRate);
    float sampleRate() const { return rate.load(relaxed); }

private:
    static constexpr auto relaxed = std::memory_order_relaxed;

    const float timingOffsets[kStepCount];
    std::atomic<std::int16_t> stepOnFlags[kStepCount];
    std::atomic<float> stepVolumes[kStepCount];
    std::atomic<float> stepPans[kStepCount];
    std::atomic<std::int32_t> selectedParameter{0};
    std::atomic<float> rate;
    std::atomic<std::int32_t> captureSamples{20000};
    std::atomic<float> sixteenthSamples{3000.0f};
    std::atomic<float> barSamples{10000.0f};
    std::atomic<float> sampleTimeNormalized{0.0f};
    std::atomic<float> feedbackAmount{0.0f};
    std::atomic<float> tempoNorm{0.5f};
    std::atomic<float> tempoBeats{120.0f};
    std::atomic<float> shuffleAmount{0.0f};
    std::atomic<float> sensitivityAmount{0.2f};
    std::atomic<float> stepFactorOfBar{0.5f};
    std::atomic<float> stepLengthNormalized{4.0f};
};

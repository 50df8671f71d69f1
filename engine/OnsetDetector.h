// Judges one input block at a time: fires when the block's level (the sum of
// its absolute sample values) reaches the arm threshold, then holds off until
// a block falls below the release threshold and five more have been judged.
#pragma once

#include <atomic>
#include <cstdint>

#include "parameters/ValueScales.h"

class OnsetDetector {
public:
    static constexpr std::int16_t kWarmUpBlocks = 5;

    OnsetDetector();

    // 1 when an onset fires in this block.
    std::int16_t detect(const float* input, std::int32_t n);

    // Not clamped: the thresholds follow whatever value the caller sends.
    void setSensitivity(float sensitivity);

    // As built: untriggered, with its warm-up to come; the thresholds stay.
    void rearm() {
        warmUp = 0;
        isTriggered = 0;
    }

    // The level `detect` judges a block by: the running single-precision sum
    // of its absolute sample values, non-finite samples counting as 0.
    static float blockLevel(const float* input, std::int32_t n);

    float armThreshold() const { return arm.load(std::memory_order_relaxed); }
    float releaseThreshold() const { return release.load(std::memory_order_relaxed); }
    std::int16_t warmUpCount() const { return warmUp; }
    std::int16_t triggered() const { return isTriggered; }

private:
    std::atomic<float> arm{0.0001f};
    std::atomic<float> release{kOnsetReleaseLevel};
    std::int16_t warmUp = 0;
    std::int16_t isTriggered = 0;
};

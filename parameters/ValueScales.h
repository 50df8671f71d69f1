// How the normalized values map to musical units, where the engine and the
// texts both need the mapping. The single-precision rounding points are part of it.
#pragma once

#include <cmath>

// The capture length in seconds, 0.1..8, that a sample-time value stands for.
inline double sampleTimeSeconds(float value) { return 0.1 + 7.9 * static_cast<double>(value); }

// Tenths of a beat per minute, 500..2500, for a normalized tempo within 0..1:
// the sum is rounded to single precision, then down to a whole number.
inline double tempoTenths(float normalized) {
    const float sum = static_cast<float>(500.0 + 2000.0 * static_cast<double>(normalized) + 0.5);
    return std::floor(static_cast<double>(sum));
}

// The beats per minute that a number of tenths shows and plays.
inline float tempoFromTenths(double tenths) { return static_cast<float>(tenths * static_cast<double>(0.1f)); }

// The beats per minute a normalized tempo plays: held within 0..1 (not a
// number is 0), then rounded to a tenth.
inline float tempoFromNormalized(float value) {
    const float held = value != value ? 0.0f : (value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f));
    return tempoFromTenths(tempoTenths(held));
}

// The onset detector's levels: a block whose absolute samples sum to the arm
// level starts an onset; it re-arms once a block falls below the release level.
constexpr float kOnsetReleaseLevel = 28.0f;
inline float onsetArmLevel(float sensitivity) {
    return static_cast<float>(28.0 + 400.0 * static_cast<double>(sensitivity));
}

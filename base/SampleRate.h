// The sample rates the engine follows, and so the rates our hosts run the
// plug-in at. Below 8 kHz no host runs audio; above 768 kHz no interface does,
// and an instance's buffers would pass 55 MB. A rate outside these (not a
// number and the infinities included) is not taken: the engine keeps the rate
// it has.
#pragma once

inline constexpr float kLowestSampleRate = 8000.0f;
inline constexpr float kHighestSampleRate = 768000.0f;

// Not a number is taken out by the quiet test before the ordered comparisons,
// which would raise the invalid exception.
inline bool usableSampleRate(float rate) {
    if (rate != rate) return false;
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}

/*
 * Sums the magnitudes of a block's samples and steps a small state machine with the result: warm
 * up, wait for an onset, count it, sit out its capture, wait for the release.
 */
#include "tools/OnsetTally.h"

#include <algorithm>
#include <cmath>

#include "parameters/ValueScales.h"

namespace {

float clampUnit(float value) { return value >= 0.0f ? std::min(value, 1.0f) : 0.0f; }

}  // namespace

OnsetTally::OnsetTally(float sensitivity, float sampleTime, bool anyStepOn, float sampleRate)
    : arm(onsetArmLevel(sensitivity)),
      captureLength(static_cast<std::int32_t>(sampleTimeSeconds(clampUnit(sampleTime)) *
                                              static_cast<double>(sampleRate))),
      capturing(anyStepOn) {}

void OnsetTally::judge(const float* block, std::int32_t n) {
    float level = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        float magnitude = std::fabs(block[i]);
        // False for NaN and infinity, so such samples add nothing to the level.
        if (magnitude <= 3.40282347e38f) level += magnitude;
    }
    if (remaining <= 0) {
        if (warmUp < 5) {
            ++warmUp;
        } else if (!triggered) {
            loudest = std::max(loudest, level);
            if (level >= arm) {
                triggered = true;
                ++fired;
                if (capturing) remaining = captureLength;
            }
        } else if (level < kReleaseLevel) {
            warmUp = 0;
            triggered = false;
        }
    }
    // The firing block is already part of its capture: 1000 frames in blocks of 512 leave 488
    // after it, and the next block ends the capture unjudged.
    if (remaining > 0) remaining -= std::min(n, remaining);
}

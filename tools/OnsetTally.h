// Counts the onsets the plug-in fires, from the blocks the tool feeds it, for
// the summary and the advice of every render: the plug-in's own report of its
// blocks is asked for only by --plot and --events, and a plug-in built
// elsewhere may give none, so the tool follows the same rule beside it. A block
// is judged only while no capture runs; it fires when its level (the sum of
// its absolute samples) reaches 28 + 400 x sensitivity, and the next onset
// waits for a block below 28 and five more judged blocks. The count can differ
// from the plug-in's only when its pool of 100 taps is full at an onset.
#pragma once

#include <cstdint>

#include "parameters/ValueScales.h"

class OnsetTally {
public:
    // `sensitivity` and `sampleTime` are the plug-in's parameter values (0..1);
    // with no step on an onset starts no capture. The plug-in runs at `sampleRate`.
    OnsetTally(float sensitivity, float sampleTime, bool anyStepOn, float sampleRate);

    void judge(const float* block, std::int32_t n);

    long onsets() const { return fired; }
    float threshold() const { return arm; }
    // The loudest level of the blocks compared with the threshold: not those
    // of a capture, of the warm-up, or while the detector waits to re-arm.
    float loudestLevel() const { return loudest; }

    static constexpr float kReleaseLevel = kOnsetReleaseLevel;

private:
    float arm;
    std::int32_t captureLength;
    bool capturing;
    std::int32_t remaining = 0;
    int warmUp = 0;
    bool triggered = false;
    long fired = 0;
    float loudest = 0.0f;
};

/*
 * Drives a second engine through the render's blocks and notes the frames at which its onsets fire
 * and its taps start. The constructor loads the parameter values into a pattern and gives that to
 * a scheduler; engineBlock then compares the scheduler's state before and after beginBlock to see
 * what is new. enginePosition ties both kinds of record to the input's frames, so blocks must
 * arrive in order and without gaps.
 */
#include "tools/RenderEvents.h"

#include <algorithm>
#include <cmath>

#include "engine/OnsetDetector.h"
#include "engine/PatternState.h"
#include "engine/TapScheduler.h"
#include "parameters/Parameters.h"

EngineCopyEvents::EngineCopyEvents(const std::vector<float>& values, int sampleRate) : rate(sampleRate) {
    auto value = [&](std::int32_t index) {
        return index < static_cast<std::int32_t>(values.size()) ? values[static_cast<std::size_t>(index)] : 0.0f;
    };
    pattern = std::make_unique<PatternState>(static_cast<float>(rate));
    for (int i = 0; i < kStepCount; ++i) {
        pattern->setStepOn(i, value(kParamStepOn + i));
        pattern->setStepVolume(i, value(kParamStepVolume + 2 * i));
        pattern->setStepPan(i, value(kParamStepPan + 2 * i));
    }
    pattern->setStepLength(value(kParamStepLength));
    pattern->setTempoBpm(value(kParamTempo));
    pattern->setSampleTime(value(kParamSampleTime));
    pattern->setFeedback(value(kParamFeedback));
    pattern->setSensitivity(value(kParamSensitivity));
    pattern->setShuffle(value(kParamShuffle));
    // The scheduler gets a bare pointer; pattern is declared before it in the class and is
    // therefore destroyed after it.
    scheduler = std::make_unique<TapScheduler>(pattern.get(), static_cast<float>(rate));
    scheduler->setFeedback(pattern->feedback());
    scheduler->setSensitivity(pattern->sensitivity());
    scheduler->setDelayDistance(static_cast<float>(pattern->stepLengthSamples()));
}

// Defined here because the unique_ptr members need the full types, which the header only
// forward-declares.
EngineCopyEvents::~EngineCopyEvents() = default;

OnsetRecord EngineCopyEvents::at(std::int64_t engineFrame) const {
    return {static_cast<double>(engineFrame) / rate, engineFrame, 0.0f, 0.0f};
}

void EngineCopyEvents::engineBlock(const float* samples, std::int32_t frames) {
    scratchLeft.assign(static_cast<std::size_t>(frames), 0.0f);
    scratchRight.assign(static_cast<std::size_t>(frames), 0.0f);
    const bool wasTriggered = scheduler->onsetDetector().triggered() != 0;
    const std::int16_t usedBefore = scheduler->tapsInUse();
    scheduler->beginBlock(samples, scratchLeft.data(), scratchRight.data(), frames);
    if (!wasTriggered && scheduler->onsetDetector().triggered() != 0) {
        OnsetRecord onset = at(enginePosition);
        onset.level = OnsetDetector::blockLevel(samples, frames);
        onset.threshold = scheduler->onsetDetector().armThreshold();
        fired.push_back(onset);
        // The scheduler books from the last active step down, at the end of its run.
        std::vector<int> steps;
        for (int step = kStepCount - 1; step >= 0; --step)
            if (pattern->stepOn(step) != 0.0f) steps.push_back(step);
        const int fresh = scheduler->tapsInUse() - usedBefore;
        const TapEvent* node = scheduler->firstTap();
        // New taps are taken from the list's end, so the walk first passes the usedBefore older
        // ones.
        for (int i = 0; i < scheduler->tapsInUse() - fresh; ++i) node = node->next;
        for (int k = 0; k < fresh && k < static_cast<int>(steps.size()); ++k, node = node->next) {
            std::int64_t offset = static_cast<std::int64_t>(node->start) - scheduler->blockStart();
            // A start that has wrapped gives a negative difference: a block at kWrapModulus - 100
            // and a tap at 50 are 150 frames apart.
            if (offset < 0) offset += TapScheduler::kWrapModulus;
            OnsetRecord start = at(enginePosition + offset);
            booked.push_back(
                {start.seconds, start.sample, steps[static_cast<std::size_t>(k)] + 1, node->gain, node->pan});
        }
    }
    scheduler->renderAndFinish();
    enginePosition += frames;
}

std::vector<TapRecord> EngineCopyEvents::taps() const {
    std::vector<TapRecord> inOrder = booked;
    // Booking runs last step first, so the records need sorting by time; taps on the same frame
    // keep their booking order.
    std::stable_sort(inOrder.begin(), inOrder.end(),
                     [](const TapRecord& a, const TapRecord& b) { return a.sample < b.sample; });
    return inOrder;
}

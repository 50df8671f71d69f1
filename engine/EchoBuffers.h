// The engine's audio memory and its per-sample work: the capture ring the taps
// replay from, and two echo lines (one per output) that repeat what the taps
// add after one delay distance, scaled by the feedback.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/EchoKernels.h"

// One stretch of the capture ring to add into both lines, as `renderTap`
// takes it; `addTaps` adds a batch of them in one pass over the lines.
struct TapRender {
    std::int32_t source;
    std::int32_t count;
    std::int32_t offset;
    float pan;
    float gain;
};

// A tap's pan as the kernels apply it. The scheduler works it out once, when
// the tap is booked, instead of once per block.
struct TapPan {
    PanKind kind;
    float factor;  // the one factor that is not 1.0 (1.0 for `bothFull`)
};
TapPan tapPanFor(float pan);

// A stretch as the scheduler hands it over, pan resolved: the source must be
// within the ring (a count of 0 or less adds nothing). `addStretches` moves
// the sources on as it goes, so the entries are scratch.
struct TapStretch {
    std::int32_t source;
    std::int32_t count;
    std::int32_t offset;
    PanKind kind;
    float gain;
    float factor;
};

class EchoBuffers {
public:
    explicit EchoBuffers(float sampleRate);
    ~EchoBuffers();
    EchoBuffers(const EchoBuffers&) = delete;
    EchoBuffers& operator=(const EchoBuffers&) = delete;

    void startCapture(std::int32_t count);
    std::int16_t captureActive() const;
    std::int32_t captureWritePosition() const { return writePosition; }
    void capture(const float* input, std::int32_t n);

    // Adds `count` samples of the ring from `source` into both lines at
    // `offset` from the line position; answers the source position after them.
    std::int32_t renderTap(std::int32_t source, std::int32_t count, std::int32_t offset, float pan,
                           float gain);
    // The same as calling `renderTap` for each entry in order (bit for bit),
    // in one pass over the lines.
    void addTaps(const TapRender* renders, int count);
    // The same for stretches whose pans are already resolved (the audio path).
    void addStretches(TapStretch* stretches, int count);

    void mixOut(float* output1, float* output2, std::int32_t n);
    // addStretches then mixOut (bit for bit), in one pass where the block
    // allows it.
    void addStretchesAndMix(TapStretch* stretches, int count, float* output1, float* output2, std::int32_t n);
    std::int32_t advance(std::int32_t n);

    // Held to 0..line length, so that the delayed position stays in the lines.
    void setDelayDistance(std::int32_t distance);
    std::int32_t delayDistance() const;
    void setFeedback(float factor);
    float feedback() const { return feedbackFactor.load(std::memory_order_relaxed); }

    void clearLines();
    void clearCapture();

    // True when all three buffers were obtained. Only the clearing operations
    // may be used on an object that is not complete.
    bool complete() const { return ring != nullptr && line1 != nullptr && line2 != nullptr; }

    std::int32_t captureLength() const { return ringLength; }
    std::int32_t captureRemaining() const { return remainingToCapture; }
    std::int32_t lineLength() const { return lineSize; }
    std::int32_t lineCursor() const { return cursor; }
    std::int32_t delayedPosition() const { return delayed; }
    std::int32_t linePosition() const { return position; }
    const float* captureRing() const { return ring; }
    const float* lineOne() const { return line1; }
    const float* lineTwo() const { return line2; }

    // The per-sample loops are the fastest this processor runs, chosen at
    // construction; tests and benchmarks switch to the baseline ones.
    void useKernelsForTesting(const EchoKernels& chosen) { kernels = &chosen; }

private:
    std::int32_t ringLength;
    float* ring = nullptr;
    std::int32_t writePosition = 0;
    std::int32_t remainingToCapture = 0;
    std::int32_t lineSize;
    std::int32_t cursor = 0;
    std::int32_t delayed = 3000;
    std::int32_t position = 0;
    float* line1 = nullptr;
    float* line2 = nullptr;
    std::atomic<float> feedbackFactor{0.0f};
    const EchoKernels* kernels;
};

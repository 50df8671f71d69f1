// The engine's audio memory and its per-sample work: the capture ring the taps
// replay from, and two echo lines (one per output) that repeat what the taps
// add after one delay distance, scaled by the feedback.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/EchoKernels.h"

// A tap's pan as the kernels apply it. The scheduler works it out once, when
// the tap is booked, instead of once per block.
struct TapPan {
    PanKind kind;
    float factor;  // the one factor that is not 1.0 (1.0 for `bothFull`)
};
TapPan tapPanFor(float pan);

// One stretch of the capture ring to add into both lines, as the scheduler
// hands it over: `count` samples of the ring from `source` (which must be
// within the ring) at `offset` from the line position, scaled by `gain` and
// split by the resolved pan. A count of 0 or less adds nothing.
// `addStretches` moves the sources on as it goes, so the entries are scratch.
struct TapStretch {
    std::int32_t source;
    std::int32_t count;
    std::int32_t offset;
    PanKind kind;
    float gain;
    float factor;
};

// Taps that all play one whole block (from its first sample to its last)
// from sources that do not reach the end of the ring, as the kernels take
// them: in batch order, with their runs of pan kinds (`runCount` above 0).
struct WholeBlockTaps {
    const ActiveTap* taps;
    const TapRun* runs;
    int runCount;
};

class EchoBuffers {
public:
    explicit EchoBuffers(float sampleRate);
    ~EchoBuffers();
    EchoBuffers(const EchoBuffers&) = delete;
    EchoBuffers& operator=(const EchoBuffers&) = delete;

    void startCapture(std::int32_t count);
    std::int16_t captureActive() const { return remainingToCapture > 0 ? 1 : 0; }
    std::int32_t captureWritePosition() const { return writePosition; }
    void capture(const float* input, std::int32_t n);

    // Adds the stretches into both lines, each sample taking the taps that
    // cover it in list order, wrapping in the ring and in the lines.
    void addStretches(TapStretch* stretches, int count);

    void mixOut(float* output1, float* output2, std::int32_t n);
    // addStretches then mixOut (bit for bit), in one pass where the block
    // allows it.
    void addStretchesAndMix(TapStretch* stretches, int count, float* output1, float* output2, std::int32_t n);
    // The same for taps that all play the whole n-sample block, handed over
    // as the kernels take them (the usual block), so that neither side lays
    // out stretches for it.
    void addWholeBlockAndMix(const WholeBlockTaps& whole, float* output1, float* output2, std::int32_t n);
    std::int32_t advance(std::int32_t n);

    // Reduced into 0..line length, so that the delayed position stays in the lines.
    void setDelayDistance(std::int32_t distance);
    std::int32_t delayDistance() const;
    void setFeedback(float factor);
    float feedback() const { return feedbackFactor.load(std::memory_order_relaxed); }

    void clearLines();
    void clearCapture();

    // True when all three buffers were obtained. Only the clearing operations
    // may be used on an object that is not complete.
    bool complete() const { return ring != nullptr && line1 != nullptr && line2 != nullptr; }

    // New buffers for another sample rate, obtained before the old ones go:
    // answers false, with everything as it was, when one cannot be had (no
    // flag is set; the object stays whole). On success the buffers start
    // silent, no capture runs and the positions are those of a new object;
    // the feedback stays. Only between blocks, never on the audio path.
    bool changeSampleRate(float sampleRate);

    // Samples in the capture ring and in each line; set by the sample rate,
    // changed only by changeSampleRate.
    std::int32_t captureLength;
    std::int32_t lineLength;

    std::int32_t captureRemaining() const { return remainingToCapture; }
    const float* captureRing() const { return ring; }
    const float* lineOne() const { return line1; }
    const float* lineTwo() const { return line2; }

    // The per-sample loops are the fastest this processor runs, chosen at
    // construction; tests and benchmarks switch to the baseline ones.
    void useKernelsForTesting(const EchoKernels& chosen) { kernels = &chosen; }

private:
    // Whether addStretchesAndMix's one pass may take an n-sample block: the
    // current and the delayed slots reach no end of the lines and do not
    // overlap, and the outputs are apart. Then no delayed slot is one a tap
    // adds to, so mixing each slot right after its taps reads what mixOut would.
    bool onePassFits(const float* output1, const float* output2, std::int32_t n) const;
    void addAndMixInOnePass(const WholeBlockTaps& whole, float* output1, float* output2, std::int32_t n);

    float* ring = nullptr;
    std::int32_t writePosition = 0;
    std::int32_t remainingToCapture = 0;
    // The current block's first slot in the lines, and the slot one delay
    // distance behind it that the block reads as its delayed samples.
    std::int32_t linePosition = 0;
    static constexpr std::int32_t kFirstDelayedPosition = 3000;
    std::int32_t delayedPosition = kFirstDelayedPosition;
    float* line1 = nullptr;
    float* line2 = nullptr;
    std::atomic<float> feedbackFactor{0.0f};
    const EchoKernels* kernels;
};

// A deliberately plain model of the engine, one tap at a time over the plain
// lines, used to check the engine's chunked, batched and deferred work bit for
// bit. It carries out every request at once.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/PatternState.h"
#include "tests/engine/ReferenceLines.h"

// Works out for each block what the echo engine should output, in the simplest order that gives
// the result. `process` first judges the block for an onset, which may book taps and open a
// capture, then copies input into the ring, adds the due taps to the lines, mixes the lines into
// the outputs and moves the line position on. Later stages read what earlier ones wrote, so that
// order has to stay. `blockStart` and the line position both move by the block length, which keeps
// tap offsets and line slots in step.
class ReferenceEngine {
public:
    ReferenceEngine(const PatternState* patternState, float sampleRate) : pattern(patternState), lines(sampleRate) {}

    void setBlockStart(std::int32_t position) { blockStart = position; }
    void setDelayDistance(float samples) { lines.setDelayDistance(static_cast<std::int32_t>(samples)); }
    void setFeedback(float factor) { lines.feedback = factor; }
    // Computed in double and rounded once: s = 0 gives 28, s = 0.2 gives 108.
    void setSensitivity(float s) { arm = static_cast<float>(28.0 + 400.0 * static_cast<double>(s)); }
    // Silent lines and ring, no capture, no tap, the detector as built.
    void clearEcho() {
        lines.clear();
        taps.clear();
        captureRemaining = 0;
        warmUp = 0;
        triggered = false;
    }
    // New lines at another rate, once the pattern has it: the taps and the
    // capture dropped, the detector as built, the feedback kept, the echo
    // after the step length.
    void changeSampleRate(float sampleRate) {
        const float feedback = lines.feedback;
        // Fresh lines start with feedback 0 and all positions reset, hence the saved copy. `arm`,
        // `nextId` and `blockStart` carry over.
        lines = ReferenceLines(sampleRate);
        lines.feedback = feedback;
        lines.setDelayDistance(pattern->stepLengthSamples());
        taps.clear();
        captureRemaining = 0;
        warmUp = 0;
        triggered = false;
    }
    std::size_t tapsInUse() const { return taps.size(); }

    void process(const float* input, float* out1, float* out2, std::int32_t n) {
        // While a capture runs the detector is not called at all, so neither its warm-up nor its
        // release moves on.
        if (captureRemaining <= 0 && detect(input, n)) schedule();
        if (captureRemaining > 0) {
            const std::int32_t take = std::min(n, captureRemaining);
            captureRemaining -= take;
            lines.capture(input, take);
        }
        renderTaps(n);
        lines.mixOut(out1, out2, n);
        lines.advance(n);
    }

private:
    struct Tap {
        std::int32_t start, remaining, source;
        float gain, pan;
        int id;
    };

    // The level is a sum, not a mean, so it grows with block length: 64 samples at 0.5 give 32.
    // Non-finite samples count as 0.
    bool detect(const float* input, std::int32_t n) {
        float level = 0.0f;
        for (std::int32_t i = 0; i < n; ++i) level += std::isfinite(input[i]) ? std::fabs(input[i]) : 0.0f;
        if (warmUp < 5) {
            ++warmUp;
            return false;
        }
        if (!triggered) {
            triggered = level >= arm;
            return triggered;
        }
        // Release is at 28 whatever `arm` is. The warm-up restarts, so the sixth judged block
        // after this one is the first that can fire.
        if (level < 28.0f) {
            warmUp = 0;
            triggered = false;
        }
        return false;
    }

    void schedule() {
        const float d = pattern->sixteenthLength();
        bool booked = false;
        // Going down from step 15 means that a full pool of 100 loses the lowest steps.
        for (int j = 15; j >= 0; --j) {
            if (pattern->stepOn(j) != 1.0f || taps.size() >= 100) continue;
            const float shift = static_cast<float>(static_cast<double>(pattern->timingOffset(j)) *
                                                   static_cast<double>(pattern->shuffle()) * 3.0);
            const float m = static_cast<float>(1.0 + static_cast<double>(shift));
            Tap tap{};
            std::int32_t offset;
            // With d = 5512.5 and no shift, step 3 lands at 5512.5 + 11025 = 16537.5, cut to
            // 16537. Step 0 ignores the shuffle and falls a whole bar later.
            if (j >= 1) {
                tap.gain = pattern->stepVolume(j);
                offset = static_cast<std::int32_t>(static_cast<double>(m) * d + static_cast<double>(j - 1) * d);
            } else {
                tap.gain = static_cast<float>(static_cast<double>(pattern->feedback()) * pattern->stepVolume(0));
                offset = pattern->barLength();
            }
            tap.start = (blockStart + offset) % 1000000000;
            tap.remaining = pattern->sampleLength();
            // Taken before `process` captures this block, so the tap replays from the onset
            // block's first sample.
            tap.source = lines.writePosition;
            tap.pan = pattern->stepPan(j);
            tap.id = nextId++;
            taps.push_back(tap);
            booked = true;
        }
        if (booked) captureRemaining = pattern->sampleLength();
    }

    // Plays what is due of the tap with this id, releasing or deferring it.
    void handle(int id, std::int32_t offset, std::int32_t available, std::int32_t blockEnd) {
        for (std::size_t k = 0; k < taps.size(); ++k) {
            Tap& tap = taps[k];
            if (tap.id != id) continue;
            if (available >= tap.remaining) {
                lines.renderTap(tap.source, tap.remaining, offset, tap.pan, tap.gain);
                taps.erase(taps.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                // The rest resumes at offset 0 of the next block. A start equal to `blockEnd` also
                // keeps the second pass of `renderTaps` from playing it again.
                tap.source = lines.renderTap(tap.source, available, offset, tap.pan, tap.gain);
                tap.remaining -= available;
                tap.start = blockEnd;
            }
            return;
        }
    }

    void renderTaps(std::int32_t n) {
        const std::int64_t end = static_cast<std::int64_t>(blockStart) + n;
        const auto blockEnd = static_cast<std::int32_t>(end % 1000000000);
        // A copy, because `handle` erases from `taps`; the ids find the live entries.
        const std::vector<Tap> first = taps;
        for (const Tap& tap : first) {
            if (blockStart <= tap.start && tap.start < end) {
                handle(tap.id, tap.start - blockStart, n - (tap.start - blockStart), blockEnd);
            }
        }
        if (end >= 1000000000) {
            const std::vector<Tap> second = taps;
            for (const Tap& tap : second) {
                if (0 <= tap.start && tap.start < blockEnd) {
                    // For a block of 8192 from 1000000000 - 4512, `blockEnd` is 3680; a tap at
                    // 2513 gets offset 8192 - 1167 = 7025.
                    handle(tap.id, n - (blockEnd - tap.start), blockEnd - tap.start, blockEnd);
                }
            }
        }
        blockStart = blockEnd;
    }

    const PatternState* pattern;
    ReferenceLines lines;
    std::vector<Tap> taps;
    int nextId = 0;
    std::int32_t captureRemaining = 0;
    std::int32_t blockStart = 0;
    float arm = 0.0001f;
    int warmUp = 0;
    bool triggered = false;
};

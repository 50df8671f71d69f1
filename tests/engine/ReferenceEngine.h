// A deliberately plain model of the engine, sample by sample with a modulo at
// every index and one tap at a time, used to check the engine's chunked,
// batched and deferred work bit for bit. It carries out every request at once.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/EchoKernels.h"
#include "engine/PatternState.h"

class ReferenceEngine {
public:
    ReferenceEngine(const PatternState* patternState, float sampleRate)
        : pattern(patternState),
          ring(static_cast<std::size_t>(static_cast<std::int32_t>(sampleRate * 8.1))),
          line1(static_cast<std::size_t>(static_cast<std::int32_t>(sampleRate * 4.9))),
          line2(line1.size()) {}

    void setBlockStart(std::int32_t position) { blockStart = position; }
    void setDelayDistance(float samples) {
        const auto d = static_cast<std::int32_t>(samples);
        delayed = linePosition - d;
        if (delayed < 0) delayed += lineLength();
    }
    void setFeedback(float factor) { feedback = factor; }
    void setSensitivity(float s) { arm = static_cast<float>(28.0 + 400.0 * static_cast<double>(s)); }
    void clearEcho() {
        std::fill(line1.begin(), line1.end(), 0.0f);
        std::fill(line2.begin(), line2.end(), 0.0f);
        std::fill(ring.begin(), ring.end(), 0.0f);
    }
    std::size_t tapsInUse() const { return taps.size(); }

    void process(const float* input, float* out1, float* out2, std::int32_t n) {
        if (captureRemaining <= 0 && detect(input, n)) schedule();
        if (captureRemaining > 0) {
            const std::int32_t take = std::min(n, captureRemaining);
            captureRemaining -= take;
            for (std::int32_t i = 0; i < take; ++i) {
                ring[static_cast<std::size_t>(writePosition)] =
                    std::fabs(input[i]) <= echokernels::kLargestCapturedMagnitude ? input[i] : 0.0f;
                writePosition = (writePosition + 1) % ringLength();
            }
        }
        renderTaps(n);
        mixOut(out1, out2, n);
    }

private:
    struct Tap {
        std::int32_t start, remaining, source;
        float gain, pan;
        int id;
    };

    std::int32_t ringLength() const { return static_cast<std::int32_t>(ring.size()); }
    std::int32_t lineLength() const { return static_cast<std::int32_t>(line1.size()); }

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
        if (level < 28.0f) {
            warmUp = 0;
            triggered = false;
        }
        return false;
    }

    void schedule() {
        const float d = pattern->sixteenthLength();
        bool booked = false;
        for (int j = 15; j >= 0; --j) {
            if (pattern->stepOn(j) != 1.0f || taps.size() >= 100) continue;
            const float shift = static_cast<float>(static_cast<double>(pattern->timingOffset(j)) *
                                                   static_cast<double>(pattern->shuffle()) * 3.0);
            const float m = static_cast<float>(1.0 + static_cast<double>(shift));
            Tap tap{};
            std::int32_t offset;
            if (j >= 1) {
                tap.gain = pattern->stepVolume(j);
                offset = static_cast<std::int32_t>(static_cast<double>(m) * d + static_cast<double>(j - 1) * d);
            } else {
                tap.gain = static_cast<float>(static_cast<double>(pattern->feedback()) * pattern->stepVolume(0));
                offset = pattern->barLength();
            }
            tap.start = (blockStart + offset) % 1000000000;
            tap.remaining = pattern->sampleLength();
            tap.source = writePosition;
            tap.pan = pattern->stepPan(j);
            tap.id = nextId++;
            taps.push_back(tap);
            booked = true;
        }
        if (booked) captureRemaining = pattern->sampleLength();
    }

    std::int32_t renderTap(std::int32_t source, std::int32_t count, std::int32_t offset, float pan, float gain) {
        const float f1 = pan > 0.5f ? 2.0f * (1.0f - pan) : 1.0f;
        const float f2 = pan > 0.5f ? 1.0f : 2.0f * pan;
        for (std::int32_t i = 0; i < count; ++i) {
            const float t = ring[static_cast<std::size_t>((source + i) % ringLength())] * gain;
            const auto c = static_cast<std::size_t>((linePosition + offset + i) % lineLength());
            // Each sum is formed in double from the exact product and rounded
            // once, when it is stored.
            line1[c] = static_cast<float>(static_cast<double>(line1[c]) + static_cast<double>(f1) * t);
            line2[c] = static_cast<float>(static_cast<double>(line2[c]) + static_cast<double>(f2) * t);
        }
        return (source + count) % ringLength();
    }

    // Plays what is due of the tap with this id, releasing or deferring it.
    void handle(int id, std::int32_t offset, std::int32_t available, std::int32_t blockEnd) {
        for (std::size_t k = 0; k < taps.size(); ++k) {
            Tap& tap = taps[k];
            if (tap.id != id) continue;
            if (available >= tap.remaining) {
                renderTap(tap.source, tap.remaining, offset, tap.pan, tap.gain);
                taps.erase(taps.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                tap.source = renderTap(tap.source, available, offset, tap.pan, tap.gain);
                tap.remaining -= available;
                tap.start = blockEnd;
            }
            return;
        }
    }

    void renderTaps(std::int32_t n) {
        const std::int64_t end = static_cast<std::int64_t>(blockStart) + n;
        const auto blockEnd = static_cast<std::int32_t>(end % 1000000000);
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
                    handle(tap.id, n - (blockEnd - tap.start), blockEnd - tap.start, blockEnd);
                }
            }
        }
        blockStart = blockEnd;
    }

    void mixOut(float* out1, float* out2, std::int32_t n) {
        for (std::int32_t i = 0; i < n; ++i) {
            const auto c = static_cast<std::size_t>((linePosition + i) % lineLength());
            const auto d = static_cast<std::size_t>((delayed + i) % lineLength());
            const float a1 = line1[c], a2 = line2[c];
            const float w1 = feedback * line1[d], w2 = feedback * line2[d];
            line1[d] = 0.0f;
            line2[d] = 0.0f;
            out2[i] = (out2[i] + a2) + w2;
            out1[i] = (out1[i] + a1) + w1;
            line1[c] = a1 + w1;
            line2[c] = a2 + w2;
        }
        delayed = (delayed + n) % lineLength();
        linePosition = (linePosition + n) % lineLength();
    }

    const PatternState* pattern;
    std::vector<float> ring, line1, line2;
    std::vector<Tap> taps;
    int nextId = 0;
    std::int32_t writePosition = 0, captureRemaining = 0;
    std::int32_t linePosition = 0, delayed = 3000;
    std::int32_t blockStart = 0;
    float feedback = 0.0f;
    float arm = 0.0001f;
    int warmUp = 0;
    bool triggered = false;
};

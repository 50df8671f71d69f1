// A deliberately plain model of the capture ring and the echo lines, sample by
// sample with a modulo at every index and one tap at a time, against which the
// engine's chunked and batched loops are checked bit for bit. Its state is
// open, so that a test can set up any layout.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/EchoKernels.h"

struct ReferenceLines {
    explicit ReferenceLines(float sampleRate)
        : ring(static_cast<std::size_t>(static_cast<std::int32_t>(sampleRate * 8.1))),
          line1(static_cast<std::size_t>(static_cast<std::int32_t>(sampleRate * 4.9))),
          line2(line1.size()) {}

    std::int32_t ringLength() const { return static_cast<std::int32_t>(ring.size()); }
    std::int32_t lineLength() const { return static_cast<std::int32_t>(line1.size()); }

    void capture(const float* input, std::int32_t n) {
        for (std::int32_t i = 0; i < n; ++i) {
            ring[static_cast<std::size_t>(writePosition)] =
                std::fabs(input[i]) <= echokernels::kLargestCapturedMagnitude ? input[i] : 0.0f;
            writePosition = (writePosition + 1) % ringLength();
        }
    }

    void setDelayDistance(std::int32_t distance) {
        delayed = linePosition - distance;
        if (delayed < 0) delayed += lineLength();
    }

    // Adds `count` samples of the ring from `source` into both lines at
    // `offset` from the line position; answers the source after them.
    std::int32_t renderTap(std::int32_t source, std::int32_t count, std::int32_t offset, float pan, float gain) {
        const float f1 = pan > 0.5f ? 2.0f * (1.0f - pan) : 1.0f;
        const float f2 = pan > 0.5f ? 1.0f : 2.0f * pan;
        for (std::int32_t i = 0; i < count; ++i) {
            const float t = ring[static_cast<std::size_t>((source + i) % ringLength())] * gain;
            const auto c =
                static_cast<std::size_t>(((linePosition + offset + i) % lineLength() + lineLength()) % lineLength());
            // Each sum is the exact line + factor × t rounded once.
            line1[c] = std::fmaf(f1, t, line1[c]);
            line2[c] = std::fmaf(f2, t, line2[c]);
        }
        return (source + std::max(count, 0)) % ringLength();
    }

    // Adds the lines' current samples and their delayed samples times the
    // feedback into the outputs (which may be one buffer), writes the sums
    // back and clears the delayed slots; the delayed position moves on.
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
        if (n > 0) delayed = (delayed + n) % lineLength();
    }

    void advance(std::int32_t n) { linePosition = (linePosition + n) % lineLength(); }

    void clear() {
        std::fill(line1.begin(), line1.end(), 0.0f);
        std::fill(line2.begin(), line2.end(), 0.0f);
        std::fill(ring.begin(), ring.end(), 0.0f);
    }

    std::vector<float> ring, line1, line2;
    std::int32_t writePosition = 0;
    std::int32_t linePosition = 0, delayed = 3000;
    float feedback = 0.0f;
};

#include "engine/EchoBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/Allocation.h"
#include "host/ModuleState.h"

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// Non-negative remainder, for positions that arrive from outside the buffers.
std::int32_t wrapInto(std::int64_t value, std::int32_t length) {
    std::int64_t r = value % length;
    if (r < 0) r += length;
    return static_cast<std::int32_t>(r);
}

// The pan law: the louder side gets the full tap, the other falls off linearly.
struct PanFactors {
    float one;
    float two;
};

PanFactors panFactors(float pan) {
    if (pan > 0.5f) return {static_cast<float>(2.0 * (1.0 - static_cast<double>(pan))), 1.0f};
    return {1.0f, static_cast<float>(2.0 * static_cast<double>(pan))};
}

// The per-sample loops run a main part whose count is a whole number of
// four-float vectors and then the rest, so that the compiler vectorises the
// main part without a run-time aliasing or remainder test (which its cheapest
// cost model, the one of -O2, refuses).
constexpr std::int32_t wholeVectors(std::int32_t n) { return n & ~3; }

// Copies input into the ring; a non-finite sample is captured as silence,
// because every tap would otherwise replay it into the lines, where the
// feedback keeps it for good.
void copyFinite(float* __restrict to, const float* __restrict from, std::int32_t n) {
    std::int32_t i = 0;
    for (const std::int32_t whole = wholeVectors(n); i < whole; ++i) {
        const float x = from[i];
        to[i] = std::fabs(x) <= 3.40282347e38f ? x : 0.0f;
    }
    for (; i < n; ++i) {
        const float x = from[i];
        to[i] = std::fabs(x) <= 3.40282347e38f ? x : 0.0f;
    }
}

void addStretch(float* __restrict to1, float* __restrict to2, const float* __restrict from, std::int32_t n,
                float gain, float factor1, float factor2) {
    std::int32_t i = 0;
    for (const std::int32_t whole = wholeVectors(n); i < whole; ++i) {
        const float t = from[i] * gain;
        to1[i] += factor1 * t;
        to2[i] += factor2 * t;
    }
    for (; i < n; ++i) {
        const float t = from[i] * gain;
        to1[i] += factor1 * t;
        to2[i] += factor2 * t;
    }
}

// One stretch of mixOut whose current and delayed slots do not overlap and
// whose two outputs are distinct.
void mixStretch(float* __restrict current1, float* __restrict current2, float* __restrict delayed1,
                float* __restrict delayed2, float* __restrict out1, float* __restrict out2, std::int32_t n,
                float feedback) {
    std::int32_t i = 0;
    for (const std::int32_t whole = wholeVectors(n); i < whole; ++i) {
        const float a1 = current1[i];
        const float a2 = current2[i];
        const float w1 = feedback * delayed1[i];
        const float w2 = feedback * delayed2[i];
        delayed1[i] = 0.0f;
        delayed2[i] = 0.0f;
        out2[i] = (out2[i] + a2) + w2;
        out1[i] = (out1[i] + a1) + w1;
        current1[i] = a1 + w1;
        current2[i] = a2 + w2;
    }
    for (; i < n; ++i) {
        const float a1 = current1[i];
        const float a2 = current2[i];
        const float w1 = feedback * delayed1[i];
        const float w2 = feedback * delayed2[i];
        delayed1[i] = 0.0f;
        delayed2[i] = 0.0f;
        out2[i] = (out2[i] + a2) + w2;
        out1[i] = (out1[i] + a1) + w1;
        current1[i] = a1 + w1;
        current2[i] = a2 + w2;
    }
}

// A delay distance of 0: the delayed slot is the current slot.
void mixStretchInPlace(float* __restrict line1, float* __restrict line2, float* __restrict out1,
                       float* __restrict out2, std::int32_t n, float feedback) {
    std::int32_t i = 0;
    for (const std::int32_t whole = wholeVectors(n); i < whole; ++i) {
        const float a1 = line1[i];
        const float a2 = line2[i];
        const float w1 = feedback * a1;
        const float w2 = feedback * a2;
        out2[i] = (out2[i] + a2) + w2;
        out1[i] = (out1[i] + a1) + w1;
        line1[i] = a1 + w1;
        line2[i] = a2 + w2;
    }
    for (; i < n; ++i) {
        const float a1 = line1[i];
        const float a2 = line2[i];
        const float w1 = feedback * a1;
        const float w2 = feedback * a2;
        out2[i] = (out2[i] + a2) + w2;
        out1[i] = (out1[i] + a1) + w1;
        line1[i] = a1 + w1;
        line2[i] = a2 + w2;
    }
}

// Any layout, including outputs that share memory: the plain order of work.
void mixStretchAnyLayout(float* current1, float* current2, float* delayed1, float* delayed2, float* out1,
                         float* out2, std::int32_t n, float feedback) {
    for (std::int32_t i = 0; i < n; ++i) {
        const float a1 = current1[i];
        const float a2 = current2[i];
        const float w1 = feedback * delayed1[i];
        const float w2 = feedback * delayed2[i];
        delayed1[i] = 0.0f;
        delayed2[i] = 0.0f;
        out2[i] = (out2[i] + a2) + w2;
        out1[i] = (out1[i] + a1) + w1;
        current1[i] = a1 + w1;
        current2[i] = a2 + w2;
    }
}


// The batched tap addition keeps eight vectors of line samples in registers
// while every tap of the batch adds into them in batch order, so each slot
// sees exactly the products and sums of one renderTap call after another.
typedef float Vector4 __attribute__((vector_size(16)));

inline Vector4 load4(const float* from) {
    Vector4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void store4(float* to, Vector4 v) { std::memcpy(to, &v, sizeof v); }

inline Vector4 splat4(float x) { return Vector4{x, x, x, x}; }

// One tap within a stretch where the set of taps does not change. With the pan
// law one factor is always 1.0, whose product is exact, so only the other is
// applied: `scaledLine` names the line that gets `factor` (a two-way choice
// keeps the branch easy to predict).
struct ActiveTap {
    Vector4 gain;
    Vector4 factor;
    const float* from;
    std::int32_t scaledLine;  // 1 or 2
};

// Adds every tap of the list, in list order, into the samples of both lines;
// the line samples stay in registers while the taps go by.
void addActiveTaps(float* __restrict to1, float* __restrict to2, std::int32_t n, const ActiveTap* taps,
                   int tapCount) {
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Vector4 a0 = load4(to1 + i), a1 = load4(to1 + i + 4), a2 = load4(to1 + i + 8), a3 = load4(to1 + i + 12);
        Vector4 b0 = load4(to2 + i), b1 = load4(to2 + i + 4), b2 = load4(to2 + i + 8), b3 = load4(to2 + i + 12);
        for (int k = 0; k < tapCount; ++k) {
            const ActiveTap& tap = taps[k];
            const float* from = tap.from + i;
            const Vector4 t0 = load4(from) * tap.gain, t1 = load4(from + 4) * tap.gain,
                          t2 = load4(from + 8) * tap.gain, t3 = load4(from + 12) * tap.gain;
            const Vector4 f = tap.factor;
            if (tap.scaledLine == 1) {
                a0 += f * t0, a1 += f * t1, a2 += f * t2, a3 += f * t3;
                b0 += t0, b1 += t1, b2 += t2, b3 += t3;
            } else {
                a0 += t0, a1 += t1, a2 += t2, a3 += t3;
                b0 += f * t0, b1 += f * t1, b2 += f * t2, b3 += f * t3;
            }
        }
        store4(to1 + i, a0), store4(to1 + i + 4, a1), store4(to1 + i + 8, a2), store4(to1 + i + 12, a3);
        store4(to2 + i, b0), store4(to2 + i + 4, b1), store4(to2 + i + 8, b2), store4(to2 + i + 12, b3);
    }
    for (; i + 4 <= n; i += 4) {
        Vector4 a = load4(to1 + i);
        Vector4 b = load4(to2 + i);
        for (int k = 0; k < tapCount; ++k) {
            const ActiveTap& tap = taps[k];
            const Vector4 t = load4(tap.from + i) * tap.gain;
            if (tap.scaledLine == 1) {
                a += tap.factor * t;
                b += t;
            } else {
                a += t;
                b += tap.factor * t;
            }
        }
        store4(to1 + i, a);
        store4(to2 + i, b);
    }
    for (; i < n; ++i) {
        float a = to1[i];
        float b = to2[i];
        for (int k = 0; k < tapCount; ++k) {
            const ActiveTap& tap = taps[k];
            const float t = tap.from[i] * tap.gain[0];
            if (tap.scaledLine == 1) {
                a += tap.factor[0] * t;
                b += t;
            } else {
                a += t;
                b += tap.factor[0] * t;
            }
        }
        to1[i] = a;
        to2[i] = b;
    }
}

bool overlap(const float* a, const float* b, std::int32_t n) {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

}  // namespace

EchoBuffers::EchoBuffers(float sampleRate)
    : ringLength(static_cast<std::int32_t>(static_cast<double>(sampleRate) * 8.1)),
      lineSize(static_cast<std::int32_t>(static_cast<double>(sampleRate) * 4.9)) {
    ring = allocateArray<float>(static_cast<std::size_t>(ringLength));
    if (ring == nullptr) {
        constructionFailed = 1;
        return;
    }
    line1 = allocateArray<float>(static_cast<std::size_t>(lineSize));
    if (line1 == nullptr) {
        constructionFailed = 1;
        return;
    }
    line2 = allocateArray<float>(static_cast<std::size_t>(lineSize));
    if (line2 == nullptr) {
        constructionFailed = 1;
        return;
    }
}

EchoBuffers::~EchoBuffers() {
    if (line2 != nullptr) releaseArray(line2);
    if (line1 != nullptr) releaseArray(line1);
    if (ring != nullptr) releaseArray(ring);
}

void EchoBuffers::startCapture(std::int32_t count) { remainingToCapture = count; }

std::int16_t EchoBuffers::captureActive() const { return remainingToCapture > 0 ? 1 : 0; }

void EchoBuffers::capture(const float* input, std::int32_t n) {
    const std::int32_t take = std::min(n, remainingToCapture);
    if (take <= 0) return;
    remainingToCapture -= take;
    std::int32_t left = take;
    while (left > 0) {
        const std::int32_t chunk = std::min(left, ringLength - writePosition);
        copyFinite(ring + writePosition, input, chunk);
        writePosition += chunk;
        if (writePosition >= ringLength) writePosition -= ringLength;
        input += chunk;
        left -= chunk;
    }
}

std::int32_t EchoBuffers::renderTap(std::int32_t source, std::int32_t count, std::int32_t offset, float pan,
                                    float gain) {
    cursor = wrapInto(static_cast<std::int64_t>(position) + offset, lineSize);
    source = wrapInto(source, ringLength);
    const PanFactors factors = panFactors(pan);
    while (count > 0) {
        const std::int32_t chunk = std::min({count, lineSize - cursor, ringLength - source});
        addStretch(line1 + cursor, line2 + cursor, ring + source, chunk, gain, factors.one, factors.two);
        source += chunk;
        if (source >= ringLength) source -= ringLength;
        cursor += chunk;
        if (cursor >= lineSize) cursor -= lineSize;
        count -= chunk;
    }
    return source;
}

void EchoBuffers::addTaps(const TapRender* renders, int count) {
    // Taps are laid out along the block (x = 0 at the line position) and the
    // block is cut wherever a tap starts or ends, the lines end or a tap's
    // source reaches the end of the ring; within each stretch every tap that
    // covers it adds in batch order.
    constexpr int kBatch = 128;
    while (count > kBatch) {
        addTaps(renders, kBatch);
        renders += kBatch;
        count -= kBatch;
    }
    if (count <= 0) return;
    // Where the last renderTap would have left the working position.
    const TapRender& last = renders[count - 1];
    cursor = wrapInto(static_cast<std::int64_t>(position) + last.offset + std::max(last.count, 0), lineSize);

    std::int64_t begin[kBatch];
    std::int64_t end[kBatch];
    std::int32_t source[kBatch];
    ActiveTap shaped[kBatch];
    ActiveTap active[kBatch];
    int activeIndex[kBatch];
    int used = 0;
    std::int64_t x = 0;
    for (int k = 0; k < count; ++k) {
        const TapRender& r = renders[k];
        if (r.count <= 0) continue;
        begin[used] = r.offset;
        end[used] = static_cast<std::int64_t>(r.offset) + r.count;
        source[used] = wrapInto(r.source, ringLength);
        const PanFactors factors = panFactors(r.pan);
        ActiveTap& tap = shaped[used];
        tap.gain = splat4(r.gain);
        tap.scaledLine = factors.two == 1.0f ? 1 : 2;
        tap.factor = splat4(tap.scaledLine == 1 ? factors.one : factors.two);
        if (used == 0 || begin[used] < x) x = begin[used];
        ++used;
    }
    if (used == 0) return;
    std::int32_t slot = wrapInto(static_cast<std::int64_t>(position) + x, lineSize);

    while (true) {
        std::int64_t stretchEnd = x + (lineSize - slot);
        int activeCount = 0;
        bool more = false;
        for (int k = 0; k < used; ++k) {
            if (end[k] <= x) continue;
            more = true;
            if (begin[k] > x) {
                stretchEnd = std::min(stretchEnd, begin[k]);
                continue;
            }
            stretchEnd = std::min({stretchEnd, end[k], x + (ringLength - source[k])});
            active[activeCount] = shaped[k];
            active[activeCount].from = ring + source[k];
            activeIndex[activeCount++] = k;
        }
        if (!more) break;
        const auto length = static_cast<std::int32_t>(stretchEnd - x);
        if (activeCount > 0) addActiveTaps(line1 + slot, line2 + slot, length, active, activeCount);
        for (int a = 0; a < activeCount; ++a) {
            std::int32_t& s = source[activeIndex[a]];
            s += length;
            if (s >= ringLength) s -= ringLength;
        }
        slot += length;
        if (slot >= lineSize) slot -= lineSize;
        x = stretchEnd;
    }
}

void EchoBuffers::mixOut(float* output1, float* output2, std::int32_t n) {
    cursor = position;
    if (n <= 0) return;
    const float factor = feedbackFactor.load(relaxed);
    const bool outputsShared = overlap(output1, output2, n);
    while (n > 0) {
        std::int32_t chunk = std::min({n, lineSize - cursor, lineSize - delayed});
        // Splitting where the current and the delayed stretches would overlap
        // keeps each stretch free of aliasing without changing the order of work.
        if (cursor != delayed) chunk = std::min(chunk, cursor > delayed ? cursor - delayed : delayed - cursor);
        if (outputsShared) {
            mixStretchAnyLayout(line1 + cursor, line2 + cursor, line1 + delayed, line2 + delayed, output1, output2,
                                chunk, factor);
        } else if (cursor == delayed) {
            mixStretchInPlace(line1 + cursor, line2 + cursor, output1, output2, chunk, factor);
        } else {
            mixStretch(line1 + cursor, line2 + cursor, line1 + delayed, line2 + delayed, output1, output2, chunk,
                       factor);
        }
        delayed += chunk;
        if (delayed >= lineSize) delayed -= lineSize;
        cursor += chunk;
        if (cursor >= lineSize) cursor -= lineSize;
        n -= chunk;
        output1 += chunk;
        output2 += chunk;
    }
}

std::int32_t EchoBuffers::advance(std::int32_t n) {
    position = wrapInto(static_cast<std::int64_t>(position) + n, lineSize);
    return position;
}

void EchoBuffers::setDelayDistance(std::int32_t distance) {
    delayed = wrapInto(static_cast<std::int64_t>(position) - distance, lineSize);
}

std::int32_t EchoBuffers::delayDistance() const {
    return wrapInto(static_cast<std::int64_t>(position) - delayed, lineSize);
}

void EchoBuffers::setFeedback(float factor) { feedbackFactor.store(factor, relaxed); }

void EchoBuffers::clearLines() {
    if (line1 != nullptr) std::fill(line1, line1 + lineSize, 0.0f);
    if (line2 != nullptr) std::fill(line2, line2 + lineSize, 0.0f);
}

void EchoBuffers::clearCapture() {
    if (ring != nullptr) std::fill(ring, ring + ringLength, 0.0f);
}

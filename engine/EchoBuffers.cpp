#include "engine/EchoBuffers.h"

#include <algorithm>
#include <bit>
#include <cmath>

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

// The same result for the positions of ordinary work, which are at most one
// length out of range, without a 64-bit division (tens of cycles) on the
// per-block path.
inline std::int32_t wrapNear(std::int64_t value, std::int32_t length) {
    if (value >= length) {
        value -= length;
    } else if (value < 0) {
        value += length;
    }
    if (static_cast<std::uint64_t>(value) >= static_cast<std::uint64_t>(length)) return wrapInto(value, length);
    return static_cast<std::int32_t>(value);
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

// renderTap's loop, kept in the plain form: the audio path adds its taps in
// batches through the kernels, and the tests hold the two against each other.
void addStretch(float* __restrict to1, float* __restrict to2, const float* __restrict from, std::int32_t n,
                float gain, float factor1, float factor2) {
    for (std::int32_t i = 0; i < n; ++i) {
        const float t = from[i] * gain;
        to1[i] += factor1 * t;
        to2[i] += factor2 * t;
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

// The kind of a tap's pan and the one factor its kernel still applies.
PanKind panKind(const PanFactors& factors) {
    if (factors.one == 1.0f && factors.two == 1.0f) return PanKind::bothFull;
    return factors.two == 1.0f ? PanKind::lineOneScaled : PanKind::lineTwoScaled;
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
      lineSize(static_cast<std::int32_t>(static_cast<double>(sampleRate) * 4.9)),
      kernels(&echokernels::fastest()) {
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
        kernels->copyFinite(ring + writePosition, input, chunk);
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
    cursor = wrapNear(static_cast<std::int64_t>(position) + last.offset + std::max(last.count, 0), lineSize);

    // One entry per tap with samples to add, in batch order.
    struct Pending {
        std::int64_t begin;
        std::int64_t end;
        std::int32_t source;
        PanKind kind;
        float gain;
        float factor;
    };
    Pending pending[kBatch];
    ActiveTap active[kBatch];
    TapRun runs[kBatch];
    int activeIndex[kBatch];
    int used = 0;
    std::int64_t x = 0;
    std::int64_t lastEnd = 0;
    // Taps of one pattern often share a pan; its factors are worked out once
    // per run of pans with equal bits (so that -0.0 keeps its own factor).
    std::uint32_t panBits = std::bit_cast<std::uint32_t>(0.5f);
    PanKind panKindOf = PanKind::bothFull;
    float panFactor = 1.0f;
    for (int k = 0; k < count; ++k) {
        const TapRender& r = renders[k];
        if (r.count <= 0) continue;
        if (std::bit_cast<std::uint32_t>(r.pan) != panBits) {
            const PanFactors factors = panFactors(r.pan);
            panBits = std::bit_cast<std::uint32_t>(r.pan);
            panKindOf = panKind(factors);
            panFactor = panKindOf == PanKind::lineTwoScaled ? factors.two : factors.one;
        }
        const std::int64_t tapEnd = static_cast<std::int64_t>(r.offset) + r.count;
        pending[used] = {r.offset, tapEnd, wrapNear(r.source, ringLength), panKindOf, r.gain, panFactor};
        if (used == 0 || r.offset < x) x = r.offset;
        lastEnd = std::max(lastEnd, tapEnd);
        ++used;
    }
    if (used == 0) return;
    std::int32_t slot = wrapNear(static_cast<std::int64_t>(position) + x, lineSize);

    while (x < lastEnd) {
        std::int64_t stretchEnd = std::min(lastEnd, x + (lineSize - slot));
        int activeCount = 0;
        int runCount = 0;
        // The run being gathered stays in registers until its kind changes.
        PanKind runKind = PanKind::bothFull;
        std::int32_t runLength = 0;
        for (int k = 0; k < used; ++k) {
            const Pending& p = pending[k];
            if (p.end <= x) continue;
            if (p.begin > x) {
                stretchEnd = std::min(stretchEnd, p.begin);
                continue;
            }
            stretchEnd = std::min(stretchEnd, p.end);
            stretchEnd = std::min(stretchEnd, x + (ringLength - p.source));
            active[activeCount] = {ring + p.source, p.gain, p.factor};
            activeIndex[activeCount++] = k;
            if (p.kind != runKind && runLength > 0) {
                runs[runCount++] = {runKind, runLength};
                runLength = 0;
            }
            runKind = p.kind;
            ++runLength;
        }
        if (runLength > 0) runs[runCount++] = {runKind, runLength};
        const auto length = static_cast<std::int32_t>(stretchEnd - x);
        if (activeCount > 0) kernels->addTaps(line1 + slot, line2 + slot, length, active, runs, runCount);
        x = stretchEnd;
        if (x == lastEnd) break;  // the sources are not needed after the last stretch
        for (int a = 0; a < activeCount; ++a) {
            std::int32_t& s = pending[activeIndex[a]].source;
            s += length;
            if (s >= ringLength) s -= ringLength;
        }
        slot += length;
        if (slot >= lineSize) slot -= lineSize;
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
            kernels->mixInPlace(line1 + cursor, line2 + cursor, output1, output2, chunk, factor);
        } else {
            kernels->mix(line1 + cursor, line2 + cursor, line1 + delayed, line2 + delayed, output1, output2, chunk,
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
    position = wrapNear(static_cast<std::int64_t>(position) + n, lineSize);
    return position;
}

void EchoBuffers::setDelayDistance(std::int32_t distance) {
    delayed = wrapInto(static_cast<std::int64_t>(position) - distance, lineSize);
}

std::int32_t EchoBuffers::delayDistance() const {
    return wrapNear(static_cast<std::int64_t>(position) - delayed, lineSize);
}

void EchoBuffers::setFeedback(float factor) { feedbackFactor.store(factor, relaxed); }

void EchoBuffers::clearLines() {
    if (line1 != nullptr) std::fill(line1, line1 + lineSize, 0.0f);
    if (line2 != nullptr) std::fill(line2, line2 + lineSize, 0.0f);
}

void EchoBuffers::clearCapture() {
    if (ring != nullptr) std::fill(ring, ring + ringLength, 0.0f);
}

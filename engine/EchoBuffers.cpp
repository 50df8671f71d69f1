#include "engine/EchoBuffers.h"

#include <algorithm>
#include <cmath>

#include "base/Allocation.h"
#include "base/ModuleState.h"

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

// Any layout, including outputs that share memory: the plain order of work.
void mixStretchAnyLayout(float* current1, float* current2, float* delayed1, float* delayed2, float* out1, float* out2,
                         std::int32_t n, float feedback) {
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

// When every stretch has the first one's offset and count (above 0) and
// none reaches the end of the ring: the taps in batch order and their runs of
// pan kinds, answering the number of runs. Otherwise 0.
int gatherShared(const TapStretch* stretches, int count, const float* ring, std::int32_t captureLength,
                 ActiveTap* active, TapRun* runs) {
    const std::int32_t sharedOffset = stretches[0].offset;
    const std::int32_t sharedCount = stretches[0].count;
    if (sharedCount <= 0) return 0;
    int runCount = 0;
    PanKind runKind = stretches[0].kind;
    std::int32_t runLength = 0;
    for (int k = 0; k < count; ++k) {
        const TapStretch& p = stretches[k];
        if (p.offset != sharedOffset || p.count != sharedCount || p.source > captureLength - sharedCount) return 0;
        active[k] = {ring + p.source, p.gain, p.factor};
        if (p.kind != runKind) {
            runs[runCount++] = {runKind, runLength};
            runKind = p.kind;
            runLength = 0;
        }
        ++runLength;
    }
    runs[runCount++] = {runKind, runLength};
    return runCount;
}

// The ring a little longer than the longest capture (8 s), each line than the
// longest delay (a bar at 50 BPM, 4.8 s).
std::int32_t ringLengthFor(float sampleRate) {
    return static_cast<std::int32_t>(static_cast<double>(sampleRate) * 8.1);
}
std::int32_t lineLengthFor(float sampleRate) {
    return static_cast<std::int32_t>(static_cast<double>(sampleRate) * 4.9);
}

bool overlap(const float* a, const float* b, std::int32_t n) {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

}  // namespace

EchoBuffers::EchoBuffers(float sampleRate)
    : captureLength(ringLengthFor(sampleRate)),
      lineLength(lineLengthFor(sampleRate)),
      kernels(&echokernels::fastest()) {
    ring = allocateArray<float>(static_cast<std::size_t>(captureLength));
    if (ring == nullptr) {
        constructionFailed = 1;
        return;
    }
    line1 = allocateArray<float>(static_cast<std::size_t>(lineLength));
    if (line1 == nullptr) {
        constructionFailed = 1;
        return;
    }
    line2 = allocateArray<float>(static_cast<std::size_t>(lineLength));
    if (line2 == nullptr) {
        constructionFailed = 1;
        return;
    }
}

bool EchoBuffers::changeSampleRate(float sampleRate) {
    const std::int32_t newRingLength = ringLengthFor(sampleRate);
    const std::int32_t newLineLength = lineLengthFor(sampleRate);
    float* newRing = allocateArray<float>(static_cast<std::size_t>(newRingLength));
    float* newLine1 = newRing != nullptr ? allocateArray<float>(static_cast<std::size_t>(newLineLength)) : nullptr;
    float* newLine2 = newLine1 != nullptr ? allocateArray<float>(static_cast<std::size_t>(newLineLength)) : nullptr;
    if (newLine2 == nullptr) {
        if (newLine1 != nullptr) releaseArray(newLine1);
        if (newRing != nullptr) releaseArray(newRing);
        return false;
    }
    if (line2 != nullptr) releaseArray(line2);
    if (line1 != nullptr) releaseArray(line1);
    if (ring != nullptr) releaseArray(ring);
    ring = newRing;
    line1 = newLine1;
    line2 = newLine2;
    captureLength = newRingLength;
    lineLength = newLineLength;
    writePosition = 0;
    remainingToCapture = 0;
    linePosition = 0;
    delayedPosition = kFirstDelayedPosition;
    return true;
}

EchoBuffers::~EchoBuffers() {
    if (line2 != nullptr) releaseArray(line2);
    if (line1 != nullptr) releaseArray(line1);
    if (ring != nullptr) releaseArray(ring);
}

void EchoBuffers::startCapture(std::int32_t count) { remainingToCapture = count; }

void EchoBuffers::capture(const float* input, std::int32_t n) {
    const std::int32_t take = std::min(n, remainingToCapture);
    if (take <= 0) return;
    remainingToCapture -= take;
    std::int32_t left = take;
    while (left > 0) {
        const std::int32_t chunk = std::min(left, captureLength - writePosition);
        kernels->copyFinite(ring + writePosition, input, chunk);
        writePosition += chunk;
        if (writePosition >= captureLength) writePosition -= captureLength;
        input += chunk;
        left -= chunk;
    }
}

// The pan law: the louder side gets the full tap, the other falls off
// linearly; a factor of 1.0 is left to the kernels as a kind, not a product.
TapPan tapPanFor(float pan) {
    if (pan > 0.5f) {
        const auto factor = static_cast<float>(2.0 * (1.0 - static_cast<double>(pan)));
        return {factor == 1.0f ? PanKind::bothFull : PanKind::lineOneScaled, factor};
    }
    const auto factor = static_cast<float>(2.0 * static_cast<double>(pan));
    return {factor == 1.0f ? PanKind::bothFull : PanKind::lineTwoScaled, factor};
}

void EchoBuffers::addStretches(TapStretch* stretches, int count) {
    // Taps are laid out along the block (x = 0 at the line position) and the
    // block is cut wherever a tap starts or ends, the lines end or a tap's
    // source reaches the end of the ring; within each stretch every tap that
    // covers it adds in batch order.
    constexpr int kBatch = 128;
    while (count > kBatch) {
        addStretches(stretches, kBatch);
        stretches += kBatch;
        count -= kBatch;
    }
    if (count <= 0) return;
    ActiveTap active[kBatch];
    TapRun runs[kBatch];

    // The usual block: every tap plays the same stretch (as a rule the whole
    // block) and none reaches the end of the ring or of the lines. The taps
    // then go to the kernel in one list, without laying out the block.
    const std::int32_t sharedOffset = stretches[0].offset;
    const std::int32_t sharedCount = stretches[0].count;
    const std::int32_t sharedSlot = wrapNear(static_cast<std::int64_t>(linePosition) + sharedOffset, lineLength);
    if (sharedCount <= lineLength - sharedSlot) {
        const int runCount = gatherShared(stretches, count, ring, captureLength, active, runs);
        if (runCount > 0) {
            kernels->addTaps(line1 + sharedSlot, line2 + sharedSlot, sharedCount, active, runs, runCount);
            return;
        }
    }

    int activeIndex[kBatch];
    std::int64_t x = stretches[0].offset;
    std::int64_t lastEnd = 0;
    for (int k = 0; k < count; ++k) {
        const TapStretch& p = stretches[k];
        x = std::min<std::int64_t>(x, p.offset);
        lastEnd = std::max(lastEnd, static_cast<std::int64_t>(p.offset) + p.count);
    }
    std::int32_t slot = wrapNear(static_cast<std::int64_t>(linePosition) + x, lineLength);

    while (x < lastEnd) {
        std::int64_t stretchEnd = std::min(lastEnd, x + (lineLength - slot));
        int activeCount = 0;
        int runCount = 0;
        // The run being gathered stays in registers until its kind changes.
        PanKind runKind = PanKind::bothFull;
        std::int32_t runLength = 0;
        for (int k = 0; k < count; ++k) {
            const TapStretch& p = stretches[k];
            const std::int64_t begin = p.offset;
            const std::int64_t end = begin + p.count;
            if (end <= x) continue;
            if (begin > x) {
                stretchEnd = std::min(stretchEnd, begin);
                continue;
            }
            stretchEnd = std::min(stretchEnd, end);
            stretchEnd = std::min(stretchEnd, x + (captureLength - p.source));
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
            std::int32_t& s = stretches[activeIndex[a]].source;
            s += length;
            if (s >= captureLength) s -= captureLength;
        }
        slot += length;
        if (slot >= lineLength) slot -= lineLength;
    }
}

// Both inlined where a block is added and mixed: called once a block, each.
inline bool EchoBuffers::onePassFits(const float* output1, const float* output2, std::int32_t n) const {
    return n > 0 && n <= lineLength - linePosition && n <= lineLength - delayedPosition &&
           (delayedPosition >= linePosition + n || linePosition >= delayedPosition + n) &&
           !overlap(output1, output2, n);
}

inline void EchoBuffers::addAndMixInOnePass(const WholeBlockTaps& whole, float* output1, float* output2,
                                            std::int32_t n) {
    const MixTarget mix = {line1 + delayedPosition, line2 + delayedPosition, output1, output2,
                           feedbackFactor.load(relaxed)};
    kernels->addTapsAndMix(line1 + linePosition, line2 + linePosition, n, whole.taps, whole.runs, whole.runCount, mix);
    delayedPosition = wrapNear(static_cast<std::int64_t>(delayedPosition) + n, lineLength);
}

void EchoBuffers::addStretchesAndMix(TapStretch* stretches, int count, float* output1, float* output2, std::int32_t n) {
    // One pass when the taps all cover the whole block and mixOut would take
    // it as one stretch.
    constexpr int kBatch = 128;
    if (count > 0 && count <= kBatch && stretches[0].offset == 0 && stretches[0].count == n &&
        onePassFits(output1, output2, n)) {
        ActiveTap active[kBatch];
        TapRun runs[kBatch];
        const int runCount = gatherShared(stretches, count, ring, captureLength, active, runs);
        if (runCount > 0) {
            addAndMixInOnePass({active, runs, runCount}, output1, output2, n);
            return;
        }
    }
    addStretches(stretches, count);
    mixOut(output1, output2, n);
}

void EchoBuffers::addWholeBlockAndMix(const WholeBlockTaps& whole, float* output1, float* output2, std::int32_t n) {
    if (onePassFits(output1, output2, n)) {
        addAndMixInOnePass(whole, output1, output2, n);
        return;
    }
    // Where the lines end within the block or the outputs share memory: the
    // taps as stretches, the way addStretchesAndMix takes them.
    constexpr int kBatch = 128;
    TapStretch stretches[kBatch];
    int count = 0;
    const ActiveTap* tap = whole.taps;
    for (int r = 0; r < whole.runCount; ++r) {
        for (std::int32_t k = 0; k < whole.runs[r].count; ++k, ++tap) {
            if (count == kBatch) {
                addStretches(stretches, count);
                count = 0;
            }
            const auto source = static_cast<std::int32_t>(tap->from - ring);
            stretches[count++] = {source, n, 0, whole.runs[r].kind, tap->gain, tap->factor};
        }
    }
    addStretches(stretches, count);
    mixOut(output1, output2, n);
}

void EchoBuffers::mixOut(float* output1, float* output2, std::int32_t n) {
    // The positions are worked on in locals and stored once at the end: read
    // back from the members right after a store, the pair would be loaded as
    // one 8-byte value that the processor cannot forward from two 4-byte
    // stores, a stall in every block.
    std::int32_t current = linePosition;
    std::int32_t delayedAt = delayedPosition;
    if (n <= 0) return;
    const float factor = feedbackFactor.load(relaxed);
    const bool outputsShared = overlap(output1, output2, n);
    while (n > 0) {
        std::int32_t chunk = std::min({n, lineLength - current, lineLength - delayedAt});
        // Splitting where the current and the delayed stretches would overlap
        // keeps each stretch free of aliasing without changing the order of work.
        if (current != delayedAt) {
            chunk = std::min(chunk, current > delayedAt ? current - delayedAt : delayedAt - current);
        }
        if (outputsShared) {
            mixStretchAnyLayout(line1 + current, line2 + current, line1 + delayedAt, line2 + delayedAt, output1,
                                output2, chunk, factor);
        } else if (current == delayedAt) {
            kernels->mixInPlace(line1 + current, line2 + current, output1, output2, chunk, factor);
        } else {
            kernels->mix(line1 + current, line2 + current, line1 + delayedAt, line2 + delayedAt, output1, output2,
                         chunk, factor);
        }
        delayedAt += chunk;
        if (delayedAt >= lineLength) delayedAt -= lineLength;
        current += chunk;
        if (current >= lineLength) current -= lineLength;
        n -= chunk;
        output1 += chunk;
        output2 += chunk;
    }
    delayedPosition = delayedAt;
}

std::int32_t EchoBuffers::advance(std::int32_t n) {
    linePosition = wrapNear(static_cast<std::int64_t>(linePosition) + n, lineLength);
    return linePosition;
}

void EchoBuffers::setDelayDistance(std::int32_t distance) {
    delayedPosition = wrapInto(static_cast<std::int64_t>(linePosition) - distance, lineLength);
}

std::int32_t EchoBuffers::delayDistance() const {
    return wrapNear(static_cast<std::int64_t>(linePosition) - delayedPosition, lineLength);
}

void EchoBuffers::setFeedback(float factor) { feedbackFactor.store(factor, relaxed); }

void EchoBuffers::clearLines() {
    if (line1 != nullptr) std::fill(line1, line1 + lineLength, 0.0f);
    if (line2 != nullptr) std::fill(line2, line2 + lineLength, 0.0f);
}

void EchoBuffers::clearCapture() {
    if (ring != nullptr) std::fill(ring, ring + captureLength, 0.0f);
}

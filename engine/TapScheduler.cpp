#include "engine/TapScheduler.h"

#include <algorithm>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "engine/PatternState.h"
#include "base/SampleRate.h"

namespace {
constexpr auto relaxed = std::memory_order_relaxed;

static_assert(PatternState::kStepCount <= kMostTapsInABlock, "a block reports every tap of its onset");

// Truncated toward zero; out-of-range or not-a-number values are held to what
// a 32-bit count can take, then reduced into a line of `line` samples.
std::int32_t distanceInLine(float samples, std::int32_t line) {
    float held = samples == samples ? samples : 0.0f;
    held = std::clamp(held, -2147483520.0f, 2147483520.0f);
    const std::int64_t distance = static_cast<std::int32_t>(held);
    std::int64_t reduced = distance % line;
    if (reduced < 0) reduced += line;
    return static_cast<std::int32_t>(reduced);
}

// A tap that plays the whole block and goes on: its next block starts at
// `nextStart`, `n` samples further into the ring, whose end wraps to 0.
inline void advanceWhole(TapEvent* node, std::int32_t n, std::int32_t nextStart, std::int32_t ring) {
    const std::int32_t newSource = node->source + n;
    node->start = nextStart;
    node->remaining -= n;
    node->source = newSource == ring ? 0 : newSource;
}
}  // namespace

TapScheduler::TapScheduler(PatternState* patternState, float sampleRate) : pattern(patternState) {
    report.size = sizeof report;
    report.version = kBlockEventsVersion;
    pool = allocateArray<TapEvent>(static_cast<std::size_t>(kPoolSize));
    if (pool == nullptr) {
        constructionFailed = 1;
        return;
    }
    for (int i = 0; i < kPoolSize; ++i) {
        pool[i].next = &pool[(i + 1) % kPoolSize];
        pool[i].previous = &pool[(i + kPoolSize - 1) % kPoolSize];
    }
    head = &pool[0];
    tail = &pool[0];
    echo = allocateObject<EchoBuffers>(sampleRate);
    if (echo == nullptr) {
        constructionFailed = 1;
        return;
    }
    lineSamples.store(echo->lineLength, relaxed);
}

TapScheduler::~TapScheduler() {
    if (echo != nullptr) releaseObject(echo);
    if (pool != nullptr) releaseArray(pool);
}

// Last request wins: the delayed position is measured from the line position,
// which does not move between blocks.
// A plain load finds most blocks without a request; the exchange, a locked
// instruction, is only paid when there is one to take.
inline void TapScheduler::applyRequests() {
    if (pendingDistance.load(relaxed) >= 0) {
        const std::int32_t distance = pendingDistance.exchange(-1, relaxed);
        if (distance >= 0) echo->setDelayDistance(distance);
    }
    if (pendingClear.load(relaxed) && pendingClear.exchange(false, relaxed)) startAfresh();
}

// A tap or a capture left running would replay whatever arrives after the
// clear, a ghost of the old echo. The ring keeps every node: with none in
// use, the whole ring is the free part.
void TapScheduler::startAfresh() {
    echo->clearLines();
    echo->clearCapture();
    echo->startCapture(0);  // nothing left to capture: a running capture ends
    releaseAllTaps();
    detector.rearm();
}

bool TapScheduler::changeSampleRate(float sampleRate) {
    if (!usableSampleRate(sampleRate) || pool == nullptr || echo == nullptr || !echo->complete()) return false;
    if (!echo->changeSampleRate(sampleRate)) return false;
    // As after a clear: nothing booked or captured at the old rate plays on,
    // and the detector starts as a fresh instance's does.
    releaseAllTaps();
    detector.rearm();
    // The new buffers are silent, and the distance is set here at once.
    pendingClear.store(false, relaxed);
    pendingDistance.store(-1, relaxed);
    lineSamples.store(echo->lineLength, relaxed);
    pattern->setSampleRate(sampleRate);
    echo->setDelayDistance(distanceInLine(static_cast<float>(pattern->stepLengthSamples()), echo->lineLength));
    return true;
}

// Every node back to the free part of the ring, and both lists empty.
void TapScheduler::releaseAllTaps() {
    inUse = 0;
    tail = head;
    playingCount = 0;
    waitingCount = 0;
    waitingDue = kNoneWaiting;
    runsFresh = false;
    wholeUntil = kSortTaps;
    renderCount = 0;
}

void TapScheduler::beginBlock(const float* in, float* out1, float* out2, std::int32_t n) {
    input = in;
    output1 = out1;
    output2 = out2;
    // A negative count from the host is an empty block.
    blockLength = std::max(n, 0);
    const bool reporting = reportingEvents.load(relaxed);
    if (reporting) startReport();
    if (echo == nullptr || !echo->complete()) return;
    applyRequests();
    if (!echo->captureActive()) {
        if (detector.detect(input, blockLength) != 0) {
            if (reporting) reportOnset();
            scheduleTaps(reporting);
        }
    }
    if (echo->captureActive()) echo->capture(input, blockLength);
}

const PtBlockEvents* TapScheduler::reportBlockEvents() {
    reportingEvents.store(true, relaxed);
    return &report;
}

// Written before anything of the block is known: a block without an onset
// reports none.
void TapScheduler::startReport() {
    report.blockStart = reportedFrames;
    report.frames = blockLength;
    report.onset = 0;
    report.level = 0.0f;
    report.threshold = 0.0f;
    report.tapCount = 0;
    reportedFrames += blockLength;
}

// The level again in full (the detector works it out only as far as its
// judgement needs), only for a block that fired.
void TapScheduler::reportOnset() {
    report.onset = 1;
    report.level = OnsetDetector::blockLevel(input, blockLength);
    report.threshold = detector.armThreshold();
}

void TapScheduler::scheduleTaps(bool reporting) {
    const std::int32_t source = echo->captureWritePosition();
    const std::int32_t length = pattern->sampleLength();
    const double shuffle = pattern->shuffle();
    const double sixteenth = pattern->sixteenthLength();
    bool booked = false;
    for (int step = PatternState::kStepCount - 1; step >= 0; --step) {
        if (pattern->stepOn(step) == 0.0f) continue;
        TapEvent* node = acquireTap();
        if (node == nullptr) continue;
        node->source = source;
        const float shift = static_cast<float>(static_cast<double>(pattern->timingOffset(step)) * shuffle * 3.0);
        const float m = static_cast<float>(1.0 + static_cast<double>(shift));
        std::int32_t offset;
        if (step >= 1) {
            node->gain = pattern->stepVolume(step);
            offset = static_cast<std::int32_t>(static_cast<double>(m) * sixteenth + (step - 1) * sixteenth);
        } else {
            node->gain = static_cast<float>(static_cast<double>(pattern->feedback()) *
                                            static_cast<double>(pattern->stepVolume(0)));
            offset = pattern->barLength();
        }
        std::int32_t start = blockStartPosition + offset;
        if (start >= wrapModulus) start -= wrapModulus;
        node->start = start;
        noteWaiting(start);
        node->remaining = length;
        node->pan = pattern->stepPan(step);
        const TapPan resolved = tapPanFor(node->pan);
        node->panKind = resolved.kind;
        node->panFactor = resolved.factor;
        booked = true;
        if (reporting) report.taps[report.tapCount++] = {step + 1, offset, node->gain, node->pan};
    }
    if (booked) echo->startCapture(length);
}

TapEvent* TapScheduler::acquireTap() {
    if (inUse >= poolSize) return nullptr;
    if (inUse <= 0) {
        tail = head;
    } else {
        tail = tail->next;
    }
    ++inUse;
    tail->booking = bookings++;
    waiting[waitingCount++] = tail;
    return tail;
}

void TapScheduler::releaseTap(TapEvent* node) {
    if (node == head) {
        head = head->next;
    } else if (node == tail) {
        tail = tail->previous;
    } else {
        // Unlink, then make it the first free node, right after tail.
        node->previous->next = node->next;
        node->next->previous = node->previous;
        TapEvent* firstFree = tail->next;
        node->previous = tail;
        node->next = firstFree;
        tail->next = node;
        firstFree->previous = node;
    }
    --inUse;
}

// Records the stretch the tap plays in this block, then releases the tap if
// that was its last (answering true) or moves it on to the start of the next
// block. The positions come in as arguments rather than members: the compiler
// cannot tell that the stores into the node leave the members alone, and
// would load them again for every tap.
inline bool TapScheduler::handleTap(TapEvent* node, std::int32_t offset, std::int32_t available, std::int32_t nextStart,
                                    std::int32_t ring, TapStretch* out) {
    const std::int32_t remaining = node->remaining;
    const std::int32_t source = node->source;
    const std::int32_t played = std::min(available, remaining);
    *out = {source, played, offset, node->panKind, node->gain, node->panFactor};
    if (played == remaining) {
        releaseTap(node);
        return true;
    }
    // The source after the last sample read, wrapped in the ring.
    // The source is in the ring and a block is shorter than the ring, so one
    // subtraction does; the division stays for a caller's longer block.
    std::int64_t newSource = static_cast<std::int64_t>(source) + played;
    if (newSource >= ring) newSource -= ring;
    if (newSource >= ring) newSource %= ring;
    node->start = nextStart;
    node->remaining = remaining - played;
    node->source = static_cast<std::int32_t>(newSource);
    return false;
}

void TapScheduler::renderTaps() {
    if (echo == nullptr || !echo->complete()) return;
    const int count = collectTaps();
    if (count > 0) echo->addStretches(renders, count);
}

int TapScheduler::collectTaps() {
    // Bookings only grow, so the difference orders them across the count's wrap.
    const auto bookedBefore = [](const TapEvent* a, const TapEvent* b) {
        return static_cast<std::int32_t>(a->booking - b->booking) < 0;
    };
    int count = 0;
    int p = 0;
    int w = 0;
    while (p < playingCount && w < waitingCount)
        order[count++] = bookedBefore(playing[p], waiting[w]) ? playing[p++] : waiting[w++];
    while (p < playingCount) order[count++] = playing[p++];
    while (w < waitingCount) order[count++] = waiting[w++];
    const int stretches = collectStretchesFrom(order, count, 0, 0, renders);
    sortKeptTaps(count);
    return stretches;
}

// The runs of one pan kind among the playing taps, in list order, and their
// levels into `wholeTaps`.
void TapScheduler::findRuns() {
    runsOfPlaying = 0;
    std::int32_t length = 0;
    PanKind kind = PanKind::bothFull;
    for (int k = 0; k < playingCount; ++k) {
        wholeTaps[k].gain = playing[k]->gain;
        wholeTaps[k].factor = playing[k]->panFactor;
        const PanKind next = playing[k]->panKind;
        if (next != kind && length > 0) {
            wholeRuns[runsOfPlaying++] = {kind, length};
            length = 0;
        }
        kind = next;
        ++length;
    }
    if (length > 0) wholeRuns[runsOfPlaying++] = {kind, length};
    runsFresh = true;
}

// The taps kept in `order`, in list order, into `playing` (those whose next
// sample is at the new block start) and `waiting`.
void TapScheduler::sortKeptTaps(int count) {
    runsFresh = false;
    wholeUntil = kSortTaps;
    playingCount = 0;
    waitingCount = 0;
    waitingDue = kNoneWaiting;
    for (int k = 0; k < count; ++k) {
        TapEvent* node = order[k];
        if (node->start == blockStartPosition) {
            playing[playingCount++] = node;
        } else {
            waiting[waitingCount++] = node;
            noteWaiting(node->start);
        }
    }
}

// A tap at `start` falls due at the first block start from which its distance
// (as a block's walk measures it) is below the block length; until the
// counter's wrap, that is the block start plus that distance.
inline void TapScheduler::noteWaiting(std::int32_t start) {
    const std::uint32_t distance = static_cast<std::uint32_t>(start - blockStartPosition);
    waitingDue = std::min(waitingDue, static_cast<std::int64_t>(blockStartPosition) + distance);
}

int TapScheduler::collectStretchesFrom(TapEvent** list, int& listCount, int first, int kept, TapStretch* out) {
    const std::int32_t n = blockLength;
    const std::int32_t begin = blockStartPosition;
    const std::int64_t end = static_cast<std::int64_t>(begin) + n;
    bool wraps = false;
    std::int32_t nextStart;
    if (end >= wrapModulus) {
        nextStart = static_cast<std::int32_t>(end % wrapModulus);
        wraps = true;
    } else {
        nextStart = static_cast<std::int32_t>(end);
    }
    blockEnd = nextStart;
    const std::int32_t ring = echo->captureLength;
    // A block handles each tap in use at most once (a deferred tap starts at
    // the block end, outside both walks), so the entries fit in the pool's
    // number of them.
    // Both walks go through `list`, in list order, and drop the released taps
    // from it as they go.
    int count = listCount;
    for (int k = first; k < count; ++k) {
        TapEvent* node = list[k];
        // begin <= start < end in one unsigned comparison: positions are
        // below the modulus, so the difference fits and a start before the
        // block wraps to a large count.
        const std::int32_t offset = node->start - begin;
        if (static_cast<std::uint32_t>(offset) < static_cast<std::uint32_t>(n)) {
            const bool released = handleTap(node, offset, n - offset, nextStart, ring, out++);
            if (released) continue;
        }
        list[kept++] = node;
    }
    if (wraps) {
        count = kept;
        kept = 0;
        for (int k = 0; k < count; ++k) {
            TapEvent* node = list[k];
            const std::int32_t start = node->start;
            if (static_cast<std::uint32_t>(start) < static_cast<std::uint32_t>(nextStart)) {
                const std::int32_t available = nextStart - start;
                const bool released = handleTap(node, n - available, available, nextStart, ring, out++);
                if (released) continue;
            }
            list[kept++] = node;
        }
    }
    listCount = kept;
    blockStartPosition = nextStart;
    return static_cast<int>(out - renders);
}

int TapScheduler::collectWholeBlockTaps() {
    const std::int32_t n = blockLength;
    const std::int32_t begin = blockStartPosition;
    // A block that reaches the wrap of the counter, or in which a waiting tap
    // falls due, takes the walk over all.
    const std::int64_t end = static_cast<std::int64_t>(begin) + n;
    if (n <= 0 || end >= wrapModulus || end > waitingDue) {
        renderCount = collectTaps();
        return 0;
    }
    const std::int32_t nextStart = begin + n;
    const std::int32_t ring = echo->captureLength;
    const std::int32_t lastWholeSource = ring - n;
    const float* const ringSamples = echo->captureRing();
    const int count = playingCount;
    // Most blocks: every playing tap plays the whole block and goes on, in one
    // short pass without branches, with the runs and levels of the block
    // before while the same taps play. The taps move on together, so the last
    // block each one plays whole ends at a fixed position on the counter;
    // until the first of those (`wholeUntil`) they need no checking.
    if (end > wholeUntil) {
        bool allGoOn = true;
        std::int64_t until = kNoneWaiting;
        for (int k = 0; k < count; ++k) {
            const TapEvent* node = playing[k];
            const std::int32_t remaining = node->remaining;
            const std::int32_t source = node->source;
            allGoOn &= (node->start == begin) & (remaining > n) & (source <= lastWholeSource);
            until = std::min(until, std::min(static_cast<std::int64_t>(begin) + remaining - 1,
                                             static_cast<std::int64_t>(begin) + ring - source));
        }
        wholeUntil = allGoOn ? until : kSortTaps;
    }
    if (end <= wholeUntil) {
        if (!runsFresh) findRuns();
        for (int k = 0; k < count; ++k) {
            TapEvent* node = playing[k];
            wholeTaps[k].from = ringSamples + node->source;
            advanceWhole(node, n, nextStart, ring);
        }
        blockEnd = nextStart;
        blockStartPosition = nextStart;
        renderCount = count;
        return runsOfPlaying;
    }
    runsFresh = false;
    wholeUntil = kSortTaps;
    int kept = 0;
    ActiveTap* gathered = wholeTaps;
    int runCount = 0;
    PanKind runKind = PanKind::bothFull;
    std::int32_t runLength = 0;
    int k = 0;
    for (; k < count; ++k) {
        // A playing tap's next sample is at the block start; one that is not
        // (or does not play the whole block) is left to the general walk.
        TapEvent* node = playing[k];
        const std::int32_t start = node->start;
        const std::int32_t remaining = node->remaining;
        const std::int32_t source = node->source;
        if (start != begin || remaining < n || source > lastWholeSource) break;
        *gathered++ = {ringSamples + source, node->gain, node->panFactor};
        const PanKind kind = node->panKind;
        if (kind != runKind && runLength > 0) {
            wholeRuns[runCount++] = {runKind, runLength};
            runLength = 0;
        }
        runKind = kind;
        ++runLength;
        // What handleTap does for a tap that plays the whole block: the source
        // ends at the end of the ring at most.
        if (remaining == n) {
            releaseTap(node);
            continue;
        }
        advanceWhole(node, n, nextStart, ring);
        playing[kept++] = node;
    }
    if (k == count) {
        playingCount = kept;
        if (runLength > 0) wholeRuns[runCount++] = {runKind, runLength};
        blockEnd = nextStart;
        blockStartPosition = nextStart;
        renderCount = static_cast<int>(gathered - wholeTaps);
        return runCount;
    }
    // A tap that starts or ends within the block: the taps gathered so far as
    // stretches, in the same order, then the general walk from this tap on.
    TapStretch* out = renders;
    const ActiveTap* tap = wholeTaps;
    const auto asStretches = [&](PanKind kind, std::int32_t length) {
        for (std::int32_t j = 0; j < length; ++j, ++tap)
            *out++ = {static_cast<std::int32_t>(tap->from - ringSamples), n, 0, kind, tap->gain, tap->factor};
    };
    for (int r = 0; r < runCount; ++r) asStretches(wholeRuns[r].kind, wholeRuns[r].count);
    asStretches(runKind, runLength);
    // The waiting taps are not due in this block: only the playing ones add stretches.
    renderCount = collectStretchesFrom(playing, playingCount, k, kept, out);
    return 0;
}

void TapScheduler::finishBlock() {
    if (echo == nullptr || !echo->complete()) return;
    echo->mixOut(output1, output2, blockLength);
    echo->advance(blockLength);
}

// renderTaps + finishBlock, with the taps' last pass over the lines and the
// mixing done together where the echo buffers can.
inline void TapScheduler::renderAndFinishPiece() {
    const int runCount = collectWholeBlockTaps();
    if (runCount > 0) {
        echo->addWholeBlockAndMix({wholeTaps, wholeRuns, runCount}, output1, output2, blockLength);
    } else {
        echo->addStretchesAndMix(renders, renderCount, output1, output2, blockLength);
    }
    echo->advance(blockLength);
}

void TapScheduler::renderAndFinish() {
    if (echo == nullptr || !echo->complete()) return;
    // A line slot must be read as a delayed sample and cleared before it is
    // used again as a current one, so no piece may be longer than the line
    // less the delay distance.
    const std::int32_t total = blockLength;
    const std::int32_t longest = std::max(echo->lineLength - echo->delayDistance(), 1);
    if (total <= longest) {
        renderAndFinishPiece();
        return;
    }
    float* const out1 = output1;
    float* const out2 = output2;
    for (std::int32_t done = 0; done < total;) {
        const std::int32_t piece = std::min(longest, total - done);
        blockLength = piece;
        output1 = out1 + done;
        output2 = out2 + done;
        renderAndFinishPiece();
        done += piece;
    }
    blockLength = total;
    output1 = out1;
    output2 = out2;
}

void TapScheduler::setDelayDistance(float samples) {
    if (echo == nullptr) return;
    pendingDistance.store(distanceInLine(samples, lineSamples.load(relaxed)), relaxed);
}

void TapScheduler::clearEcho() { pendingClear.store(true, relaxed); }

void TapScheduler::setFeedback(float feedback) {
    if (echo != nullptr) echo->setFeedback(feedback);
}

void TapScheduler::setSensitivity(float sensitivity) { detector.setSensitivity(sensitivity); }

// The engine's conductor: asks the onset detector about each block, books one
// tap per active step at an onset, plays the taps that fall due into the echo
// lines and lets the echo buffers mix the lines into the outputs.
//
// Per host block the caller runs `beginBlock` and then `renderAndFinish` (or
// `renderTaps` and `finishBlock`, which only stay right while the block plus
// the delay distance fits in the lines).
#pragma once

#include <atomic>
#include <cstdint>

#include "base/BlockEvents.h"
#include "engine/EchoBuffers.h"
#include "engine/OnsetDetector.h"
#include "engine/TapEvent.h"

class PatternState;

class TapScheduler {
public:
    static constexpr std::int16_t kPoolSize = 100;
    static constexpr std::int32_t kWrapModulus = 1000000000;

    TapScheduler(PatternState* pattern, float sampleRate);
    ~TapScheduler();
    TapScheduler(const TapScheduler&) = delete;
    TapScheduler& operator=(const TapScheduler&) = delete;

    void beginBlock(const float* input, float* output1, float* output2, std::int32_t n);
    void renderTaps();
    void finishBlock();
    // renderTaps + finishBlock in pieces no longer than the lines allow.
    void renderAndFinish();

    // These may come from another thread than the audio path. The delay
    // distance and the clearing are only recorded here and carried out at the
    // start of the next `beginBlock`, so that the positions and contents never
    // change under a running block; a caller between blocks sees no
    // difference. Feedback and sensitivity are single atomic stores.
    void setDelayDistance(float samples);
    // Leaves nothing of the echo so far: the lines and the capture ring go
    // silent, a running capture ends, the booked taps go back to the pool and
    // the detector waits as a fresh one does. From the next block on the
    // engine sounds as a fresh one with the same settings.
    void clearEcho();
    void setFeedback(float feedback);
    void setSensitivity(float sensitivity);

    // Follows a new sample rate (base/SampleRate.h): new echo buffers at
    // that rate, the pattern's lengths in samples worked out again and the
    // echo repeating after the step length in the new samples. The taps in use
    // and a running capture are dropped (they count the old rate's samples)
    // and the echo starts silent; every setting, the feedback and the
    // detector stay. Answers false, with nothing changed, for a rate that is
    // not usable or when the buffers cannot be had. Only between blocks, off
    // the audio path: it allocates.
    bool changeSampleRate(float sampleRate);

    // From the next block on, each beginBlock writes the block's onset and the
    // taps it books into the report answered (base/BlockEvents.h), which
    // lives as long as the scheduler; until then the engine writes nothing.
    // Any thread may ask; the report is read between blocks, on the thread
    // that runs them.
    const PtBlockEvents* reportBlockEvents();

    std::int16_t tapsInUse() const { return inUse; }
    std::int32_t blockStart() const { return blockStartPosition; }
    const EchoBuffers* echoBuffers() const { return echo; }
    const OnsetDetector& onsetDetector() const { return detector; }
    // First tap of the run in use, then `next` for `tapsInUse()` nodes.
    const TapEvent* firstTap() const { return head; }

    // For tests and benchmarks only: move the position counter, and reach the
    // taps in use to stretch (never to shorten) or inspect them.
    void setBlockStartForTesting(std::int32_t position) {
        blockStartPosition = position;
        waitingDue = kSortTaps;
    }
    TapEvent* firstTapForTesting() { return head; }
    EchoBuffers* echoBuffersForTesting() { return echo; }

private:
    void applyRequests();
    void startAfresh();
    void releaseAllTaps();
    void scheduleTaps(bool reporting);
    void startReport();
    void reportOnset();
    TapEvent* acquireTap();
    void releaseTap(TapEvent* node);
    // renderTaps' walk over all taps in use: books the due stretches into
    // `renders`, answers how many, and sorts the taps kept into `playing` and
    // `waiting` again.
    int collectTaps();
    // The same walk, which first tries the usual block: no waiting tap falls
    // due and every playing tap plays the whole block from a source that does
    // not reach the end of the ring. Those go into `wholeTaps` as the kernels
    // take them, answering their runs; at the first tap that does not, the
    // taps gathered become stretches and the walk goes on through `playing`
    // (answering 0).
    int collectWholeBlockTaps();
    // The walks from the tap at `first` of `list` (`count` taps), the `kept`
    // before it already kept and the stretches up to `out` already written;
    // `count` becomes the number kept.
    int collectStretchesFrom(TapEvent** list, int& count, int first, int kept, TapStretch* out);
    void sortKeptTaps(int count);
    void noteWaiting(std::int32_t start);
    void findRuns();
    void renderAndFinishPiece();
    bool handleTap(TapEvent* node, std::int32_t offset, std::int32_t available, std::int32_t nextStart,
                   std::int32_t ring, TapStretch* out);

    OnsetDetector detector;
    TapEvent* pool = nullptr;
    TapEvent* head = nullptr;
    TapEvent* tail = nullptr;
    PatternState* pattern;
    EchoBuffers* echo = nullptr;
    std::int32_t blockLength = 0;
    const float* input = nullptr;
    float* output1 = nullptr;
    float* output2 = nullptr;
    std::int16_t inUse = 0;
    std::int16_t poolSize = kPoolSize;
    std::int32_t blockEnd = 0;
    std::int32_t wrapModulus = kWrapModulus;
    std::int32_t blockStartPosition = 0;

    // Requests from the parameter thread; -1 = no distance pending.
    std::atomic<std::int32_t> pendingDistance{-1};
    // The lines' length as the parameter thread reads it, which a rate change
    // may replace meanwhile.
    std::atomic<std::int32_t> lineSamples{1};
    std::atomic<bool> pendingClear{false};

    // Stretches found due in the current renderTaps, added in one batch.
    TapStretch renders[kPoolSize];
    int renderCount = 0;
    // The due taps of a block they all play whole, as the kernels take them.
    ActiveTap wholeTaps[kPoolSize];
    TapRun wholeRuns[kPoolSize];
    // Whether `wholeRuns` holds the `runsOfPlaying` runs of the playing taps
    // as they are, and `wholeTaps` their levels: kept while the same taps play on.
    bool runsFresh = false;
    int runsOfPlaying = 0;
    // Every playing tap plays each block whole and goes on while the block
    // ends at or before this position (kSortTaps: not known).
    std::int64_t wholeUntil = kSortTaps;
    // The taps in use, each in list order (head to tail), in two parts: a
    // block's walk loads them from here one independent of the other instead
    // of following the chain, and the usual block walks only the playing ones.
    // `playing`: the taps that started (their next sample is at the block
    // start); `waiting`: the others, none of which falls due before
    // `waitingDue` on the counter (past the counter's wrap at most).
    TapEvent* playing[kPoolSize] = {};
    TapEvent* waiting[kPoolSize] = {};
    int playingCount = 0;
    int waitingCount = 0;
    static constexpr std::int64_t kNoneWaiting = INT64_MAX;
    // Whether a waiting tap falls due is not known: the next block takes the walk over all.
    static constexpr std::int64_t kSortTaps = INT64_MIN;
    std::int64_t waitingDue = kNoneWaiting;
    std::uint32_t bookings = 0;
    // Both parts merged in list order, for the walk over all.
    TapEvent* order[kPoolSize] = {};

    // Whether a host of ours reads the report (kept out of the members the
    // usual block works with, which keep their places); the report of the
    // block last begun, and the frames of the blocks reported before it.
    std::atomic<bool> reportingEvents{false};
    PtBlockEvents report = {};
    std::int64_t reportedFrames = 0;
};

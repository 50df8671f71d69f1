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
    void clearEcho();
    void setFeedback(float feedback);
    void setSensitivity(float sensitivity);

    std::int16_t tapsInUse() const { return inUse; }
    std::int32_t blockStart() const { return blockStartPosition; }
    const EchoBuffers* echoBuffers() const { return echo; }
    const OnsetDetector& onsetDetector() const { return detector; }
    // First tap of the run in use, then `next` for `tapsInUse()` nodes.
    const TapEvent* firstTap() const { return head; }

    // For tests and benchmarks only: move the position counter, and reach the
    // taps in use to stretch or inspect them.
    void setBlockStartForTesting(std::int32_t position) { blockStartPosition = position; }
    TapEvent* firstTapForTesting() { return head; }
    EchoBuffers* echoBuffersForTesting() { return echo; }

private:
    void applyRequests();
    void scheduleTaps();
    TapEvent* acquireTap();
    void releaseTap(TapEvent* node);
    // renderTaps' walk: books the due stretches into `renders`, answers how many.
    int collectTaps();
    // The same walk, which first tries the usual block: every due tap plays
    // the whole block from a source that does not reach the end of the ring.
    // Those go into `wholeTaps` as the kernels take them, answering their
    // runs; at the first tap that does not, the taps gathered become
    // stretches and collectTaps' walk goes on (answering 0).
    int collectWholeBlockTaps();
    int collectStretchesFrom(int first, int kept, TapStretch* out);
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
    std::atomic<bool> pendingClear{false};

    // Stretches found due in the current renderTaps, added in one batch.
    TapStretch renders[kPoolSize];
    int renderCount = 0;
    // The due taps of a block they all play whole, as the kernels take them.
    ActiveTap wholeTaps[kPoolSize];
    TapRun wholeRuns[kPoolSize];
    // The taps in use in list order (head to tail): a block's walk loads them
    // from here one independent of the other instead of following the chain,
    // which cost most of a short block's time.
    TapEvent* order[kPoolSize] = {};
};

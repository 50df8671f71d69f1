// Booking taps at an onset, playing them block by block, the pool, the
// position counter wrap, deferred requests and long host blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "engine/PatternState.h"
#include "engine/TapScheduler.h"
#include "tests/engine/ReferenceEngine.h"

namespace {

// Exercises the tap scheduler through whole host blocks and checks its tap list, echo buffers and
// output samples. Most tests set up an `Engine`, feed it five quiet blocks so that the detector
// may fire, then a loud block that books the taps, and go on with silence to hear them. Expected
// sound comes from hand-worked offsets, from a second engine given matching input, or from
// `ReferenceEngine`, which shares the pattern with the scheduler under test. Settings that shape a
// tap must be written before the loud block, since booking reads them there.
std::vector<float> filled(std::int32_t n, float value) {
    return std::vector<float>(static_cast<std::size_t>(n), value);
}

// A pattern and a scheduler with quiet settings: 120 BPM, 4410-sample
// captures, no feedback, sensitivity 0 (arm threshold 28), every step off.
struct Engine {
    // Declared before the scheduler, which is given its address and so needs it built first and
    // destroyed last.
    PatternState pattern{44100.0f};
    TapScheduler scheduler{&pattern, 44100.0f};
    std::int64_t position = 0;  // samples processed so far

    Engine() {
        pattern.setTempoBpm(120.0f);
        pattern.setSampleTime(0.0f);
        pattern.setFeedback(0.0f);
        pattern.setSensitivity(0.0f);
        pattern.setShuffle(0.0f);
        // Gives a delay of 33075 samples at this tempo, six sixteenths of 5512.5.
        pattern.setStepLength(0.82558f);
        for (int j = 0; j < 16; ++j) {
            pattern.setStepOn(j, 0.0f);
            pattern.setStepVolume(j, 1.0f);
            pattern.setStepPan(j, 0.5f);
        }
        scheduler.setDelayDistance(static_cast<float>(pattern.stepLengthSamples()));
        scheduler.setFeedback(0.0f);
        scheduler.setSensitivity(0.0f);
        // This request and the delay above stay pending until the first block, so a test can still
        // write settings before anything is processed.
        scheduler.clearEcho();
    }

    void allStepsOn() {
        for (int j = 0; j < 16; ++j) pattern.setStepOn(j, 1.0f);
    }

    // One host block; answers the two outputs.
    struct Out {
        std::vector<float> one, two;
    };
    // Both outputs start at `preset`, because the scheduler adds to what the buffers hold; a
    // non-zero value shows whether it overwrites them instead.
    Out block(const std::vector<float>& input, float preset = 0.0f) {
        const auto n = static_cast<std::int32_t>(input.size());
        Out out{filled(n, preset), filled(n, preset)};
        scheduler.beginBlock(input.data(), out.one.data(), out.two.data(), n);
        scheduler.renderAndFinish();
        position += n;
        return out;
    }
    void silence(std::int32_t n) { block(filled(n, 0.0f)); }
    // The five warm-up judgements, then a loud block that fires.
    void warmUpAndFire(std::int32_t n = 512, float level = 0.5f) {
        // The detector ignores its first five judged blocks whatever their level. On a new engine
        // they take 320 samples, which is why tests place the onset at 5 * 64. The default loud
        // block sums to 512 * 0.5 = 256, far above the threshold of 28.
        for (int i = 0; i < 5; ++i) silence(64);
        block(filled(n, level));
    }

    // The nodes form a closed ring with no null at the end, so the count in use has to stop the
    // walk. The pointers lead to live nodes, whose fields change as later blocks are played.
    std::vector<const TapEvent*> taps() const {
        std::vector<const TapEvent*> run;
        const TapEvent* node = scheduler.firstTap();
        for (int k = 0; k < scheduler.tapsInUse(); ++k, node = node->next) run.push_back(node);
        return run;
    }
};

std::unique_ptr<Engine> makeEngine() { return std::make_unique<Engine>(); }

// Indexed by step. Step j is j * 5512.5 cut to a whole sample, so step 3 is 16537; step 0 comes a
// full bar of 88200 after the onset.
const std::int32_t kOffsetsShuffle0[16] = {88200, 5512,  11025, 16537, 22050, 27562, 33075, 38587,
                                           44100, 49612, 55125, 60637, 66150, 71662, 77175, 82687};
// Shuffle moves steps both ways: step 1 goes from 5512 to 6146, step 3 from 16537 back to 15032.
// Step 0 stays at the bar.
const std::int32_t kOffsetsShuffle99[16] = {88200, 6146,  11530, 15032, 22809, 27309, 34392, 37462,
                                            44872, 49232, 55894, 60370, 66909, 70789, 78568, 81801};

TEST(TapSchedulerBooking, OffsetsFollowTheSixteenthsAndTheShuffledTimingOffsets) {
    const struct {
        float shuffle;
        const std::int32_t* offsets;
    } cases[] = {{0.0f, kOffsetsShuffle0}, {0.99f, kOffsetsShuffle99}};
    for (const auto& c : cases) {
        auto engine = makeEngine();
        engine->allStepsOn();
        engine->pattern.setShuffle(c.shuffle);
        engine->warmUpAndFire();
        const std::int32_t onsetStart = 5 * 64;
        const std::vector<const TapEvent*> run = engine->taps();
        ASSERT_EQ(run.size(), 16u);
        for (int k = 0; k < 16; ++k) {
            const int step = 15 - k;  // booked from step 15 down
            EXPECT_EQ(run[static_cast<std::size_t>(k)]->start - onsetStart, c.offsets[step])
                << "step " << step << " shuffle " << c.shuffle;
            EXPECT_EQ(run[static_cast<std::size_t>(k)]->remaining, 4410);
            // The quiet blocks captured nothing, so the write position is still 0 when the onset
            // is booked.
            EXPECT_EQ(run[static_cast<std::size_t>(k)]->source, 0);
        }
        // The onset block is itself the first part of the capture, which leaves 3898 samples to
        // come.
        EXPECT_EQ(engine->scheduler.echoBuffers()->captureRemaining(), 4410 - 512);
    }
}

TEST(TapSchedulerBooking, GainsAndPansComeFromTheStepsAndStepZeroUsesTheFeedback) {
    auto engine = makeEngine();
    engine->pattern.setStepOn(0, 1.0f);
    engine->pattern.setStepOn(5, 1.0f);
    engine->pattern.setStepVolume(0, 0.5f);
    engine->pattern.setStepVolume(5, 0.8f);
    engine->pattern.setStepPan(5, 0.2f);
    engine->pattern.setStepPan(0, 0.9f);
    // This is the pattern's feedback, which scales the gain of step 0. The scheduler's own
    // feedback, which drives the repeats in the lines, stays 0 here.
    engine->pattern.setFeedback(0.3f);
    engine->warmUpAndFire();
    const std::vector<const TapEvent*> run = engine->taps();
    ASSERT_EQ(run.size(), 2u);
    // The first node is step 5 and the second step 0, as booking runs downwards.
    EXPECT_EQ(run[0]->gain, 0.8f);
    EXPECT_EQ(run[0]->pan, 0.2f);
    // The product is formed in double and rounded to float once; a plain float product could
    // differ in the last bit from other values.
    EXPECT_EQ(run[1]->gain, static_cast<float>(static_cast<double>(0.3f) * 0.5));
    EXPECT_EQ(run[1]->pan, 0.9f);
}

TEST(TapSchedulerBooking, WithFeedbackZeroStepZeroTakesANodeButIsSilent) {
    auto engine = makeEngine();
    engine->pattern.setStepOn(0, 1.0f);
    engine->warmUpAndFire(512, 1.0f);
    ASSERT_EQ(engine->scheduler.tapsInUse(), 1);
    EXPECT_EQ(engine->taps()[0]->gain, 0.0f);
    float peak = 0.0f;
    // 200 blocks are 102400 samples, enough for the bar of 88200 and the 4410 samples of the tap
    // that follow it.
    for (int b = 0; b < 200; ++b) {
        const Engine::Out out = engine->block(filled(512, 0.0f));
        for (float x : out.one) peak = std::max(peak, std::fabs(x));
    }
    EXPECT_EQ(peak, 0.0f);
    EXPECT_EQ(engine->scheduler.tapsInUse(), 0);  // played out after a bar and 4410 samples
}

TEST(TapSchedulerBooking, AnOnsetWithEveryStepOffStartsNoCapture) {
    auto engine = makeEngine();
    engine->warmUpAndFire();
    EXPECT_EQ(engine->scheduler.echoBuffers()->captureActive(), 0);
    EXPECT_EQ(engine->scheduler.onsetDetector().triggered(), 1);
    // With no capture running the detector judges this block too. Its level of 256 is above the
    // release level, so it stays triggered and does not fire again.
    engine->block(filled(512, 0.5f));  // judged again, still loud
    EXPECT_EQ(engine->scheduler.onsetDetector().triggered(), 1);
    // The releasing block sets the warm-up back to 0 and is not itself counted towards it.
    engine->silence(512);
    EXPECT_EQ(engine->scheduler.onsetDetector().triggered(), 0);
    EXPECT_EQ(engine->scheduler.onsetDetector().warmUpCount(), 0);
}

TEST(TapSchedulerPool, AnExhaustedPoolLosesTheLowestSteps) {
    auto engine = makeEngine();
    // A sixteenth is now 13230 samples, so the earliest tap used below, step 3, starts 39690 after
    // its onset. One call of `onset` takes 5 + 1 + 4409 + 1 = 4416 samples, and the eight calls
    // together stay under that distance.
    engine->pattern.setTempoBpm(50.0f);  // taps start late, so none ends while the pool fills
    auto onset = [&](int firstStep, int lastStep) {
        for (int j = 0; j < 16; ++j) engine->pattern.setStepOn(j, j >= firstStep && j <= lastStep ? 1.0f : 0.0f);
        for (int i = 0; i < 5; ++i) engine->silence(1);  // release, then warm up
        // One sample of 30 is enough, since the level is a sum and the threshold is 28. It also
        // counts as the first of the 4410 captured samples.
        engine->block(filled(1, 30.0f));                 // fires
        engine->silence(4409);                           // the rest of the capture
        // A block that ends a capture is not judged, so the release needs one more block after it.
        engine->silence(1);                              // releases the detector
    };
    for (int i = 0; i < 6; ++i) onset(3, 15);  // 13 taps each, step 0 off
    onset(4, 15);                              // 12 more
    ASSERT_EQ(engine->scheduler.tapsInUse(), 90);
    onset(10, 15);
    ASSERT_EQ(engine->scheduler.tapsInUse(), 96);

    // With 96 nodes taken, sixteen steps compete for four: steps 15 to 12 get them and steps 11 to
    // 0 are dropped.
    engine->allStepsOn();
    for (int i = 0; i < 5; ++i) engine->silence(1);
    const std::int32_t onsetStart = engine->scheduler.blockStart();
    engine->block(filled(1, 30.0f));
    ASSERT_EQ(engine->scheduler.tapsInUse(), 100);
    const std::vector<const TapEvent*> run = engine->taps();
    const float sixteenth = 13230.0f;
    for (int k = 0; k < 4; ++k) {
        const int step = 15 - k;
        EXPECT_EQ(run[static_cast<std::size_t>(96 + k)]->start - onsetStart,
                  static_cast<std::int32_t>(step * sixteenth))
            << "step " << step;
    }
    // Booking even part of the steps is enough to start the capture.
    EXPECT_EQ(engine->scheduler.echoBuffers()->captureActive(), 1);
}

TEST(TapSchedulerPlaying, ATapLongerThanTheBlockIsDeferredToTheNextBlock) {
    auto engine = makeEngine();
    engine->pattern.setStepOn(1, 1.0f);
    for (int i = 0; i < 5; ++i) engine->silence(64);
    // A ramp, so that every captured sample can be recognised.
    auto ramp = [](std::int64_t at, std::int32_t n) {
        std::vector<float> x(static_cast<std::size_t>(n));
        // Sample k of the ramp is (k + 1) / 1024, exact in float and never zero, so a shifted or
        // missing sample cannot pass unnoticed.
        for (std::int32_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(at + i + 1) / 1024.0f;
        return x;
    };
    const std::int64_t onset = engine->position;
    engine->block(ramp(0, 512));
    engine->block(ramp(512, 92));  // step 1 (5512 samples on) now falls at offset 300 of a 512 block
    // 512 + 92 + 9 * 512 = 5212 samples have now gone by, and the tap is due 300 samples later.
    for (int b = 0; b < 9; ++b) engine->block(ramp(604 + 512 * b, 512));
    ASSERT_EQ(engine->taps()[0]->start - engine->scheduler.blockStart(), 300);
    ASSERT_EQ(engine->position - onset + 300, 5512);

    const Engine::Out first = engine->block(filled(512, 0.0f));
    const TapEvent* tap = engine->taps()[0];
    // The block has room for 512 - 300 = 212 samples of the tap. Source and remaining count both
    // move by that much, and the start becomes the next block's start so that it resumes at offset
    // 0.
    EXPECT_EQ(tap->remaining, 4410 - 212);
    EXPECT_EQ(tap->source, 212);
    EXPECT_EQ(tap->start, engine->scheduler.blockStart());
    for (int i = 0; i < 512; ++i) {
        // Volume 1 and pan 0.5 give a factor of 1 on both sides, so the captured samples come back
        // unchanged.
        const float expected = i < 300 ? 0.0f : static_cast<float>(i - 300 + 1) / 1024.0f;
        ASSERT_EQ(first.one[static_cast<std::size_t>(i)], expected) << i;
        ASSERT_EQ(first.two[static_cast<std::size_t>(i)], expected) << i;
    }
    const Engine::Out second = engine->block(filled(512, 0.0f));
    EXPECT_EQ(second.one[0], 213.0f / 1024.0f);  // continues where it stopped
    EXPECT_EQ(engine->taps()[0]->remaining, 4410 - 212 - 512);
}

TEST(TapSchedulerPlaying, ABlockAcrossTheCounterWrapPlaysTapsOnBothSides) {
    auto engine = makeEngine();
    engine->pattern.setStepOn(1, 1.0f);
    engine->pattern.setStepOn(2, 1.0f);
    engine->pattern.setStepLength(0.0f);  // a short delay, so that an 8192 block fits the lines
    engine->scheduler.setDelayDistance(static_cast<float>(engine->pattern.stepLengthSamples()));
    for (int i = 0; i < 5; ++i) engine->silence(64);
    // Set after the warm-up, so that the 4000-sample onset block ends 4512 short of the wrap and
    // the 8192-sample block after it crosses the wrap.
    engine->scheduler.setBlockStartForTesting(1000000000 - 8512);
    std::vector<float> onset(4000, 0.0f);
    // Multiples of 1/128 are exact in float, so the replay can be compared for equality. The
    // period of 97 makes a shift by a few samples visible.
    for (std::size_t i = 0; i < onset.size(); ++i) onset[i] = static_cast<float>(i % 97 + 1) / 128.0f;
    engine->block(onset);
    ASSERT_EQ(engine->scheduler.blockStart(), 1000000000 - 4512);
    const std::vector<const TapEvent*> run = engine->taps();
    ASSERT_EQ(run.size(), 2u);
    // The offset of 11025 passes the wrap by 2513, and the stored start is that small number
    // rather than one above 1000000000.
    EXPECT_EQ(run[0]->start, 11025 - 8512);       // step 2, booked past the wrap
    EXPECT_EQ(run[1]->start, 1000000000 - 3000);  // step 1

    const Engine::Out out = engine->block(filled(8192, 0.0f));
    EXPECT_EQ(engine->scheduler.blockStart(), 8192 - 4512);
    // Step 1 at offset 1512, step 2 at offset 4512 + 2513; each replays the
    // capture from its start (the 4000 onset samples, then silence).
    for (std::int32_t i = 0; i < 8192; ++i) {
        float expected = 0.0f;
        for (std::int32_t at : {1512, 7025}) {
            const std::int32_t k = i - at;
            if (k >= 0 && k < 4000) expected += onset[static_cast<std::size_t>(k)];
        }
        ASSERT_EQ(out.one[static_cast<std::size_t>(i)], expected) << i;
    }
    // Step 2 has played only the last 1167 samples of the block; step 1 ran from 1512 to 5922 and
    // gave its node back.
    EXPECT_EQ(engine->taps()[0]->remaining, 4410 - (8192 - 7025));
    EXPECT_EQ(engine->scheduler.tapsInUse(), 1);  // step 1 has finished
}

TEST(TapSchedulerRequests, DelayAndClearingWaitForTheNextBlock) {
    auto engine = makeEngine();
    engine->silence(100);
    const EchoBuffers* echo = engine->scheduler.echoBuffers();
    EXPECT_EQ(echo->delayDistance(), 33075);  // the constructor's setting, in force from the first block
    engine->scheduler.setDelayDistance(1000.0f);
    // The later request replaces the earlier one, and its fraction is cut off: 1500.9 gives 1500.
    engine->scheduler.setDelayDistance(1500.9f);
    EXPECT_EQ(echo->delayDistance(), 33075);
    // An empty block still carries out pending requests, without moving the position or sounding
    // anything.
    engine->silence(0);
    EXPECT_EQ(echo->delayDistance(), 1500);

    engine->pattern.setStepOn(1, 1.0f);
    engine->warmUpAndFire(6000, 0.5f);  // the tap lands in the lines within this block
    // The line position follows the samples processed (it starts at 0).
    const std::int64_t linePosition = engine->position % echo->lineLength;
    // `linePosition` is taken after the block: going back 6000 gives its start, and 5512 further
    // is the first slot of the tap.
    ASSERT_NE(echo->lineOne()[static_cast<std::size_t>(linePosition - 6000 + 5512)], 0.0f);
    engine->scheduler.clearEcho();
    // The ring still holds the onset, because the clear is so far only a request.
    EXPECT_NE(echo->captureRing()[0], 0.0f);
    engine->silence(0);
    for (std::int32_t i = 0; i < echo->lineLength; ++i) ASSERT_EQ(echo->lineOne()[i], 0.0f) << i;
    for (std::int32_t i = 0; i < echo->captureLength; ++i) ASSERT_EQ(echo->captureRing()[i], 0.0f) << i;
    EXPECT_EQ(engine->scheduler.tapsInUse(), 0);
    EXPECT_EQ(echo->captureActive(), 0);
    // Out-of-range requests stay inside the lines.
    engine->scheduler.setDelayDistance(std::numeric_limits<float>::quiet_NaN());
    engine->silence(0);
    EXPECT_EQ(echo->delayDistance(), 0);
    engine->scheduler.setDelayDistance(1e20f);
    engine->silence(0);
    EXPECT_GE(echo->delayDistance(), 0);
    EXPECT_LT(echo->delayDistance(), echo->lineLength);
}

// A clear leaves nothing of the echo so far: whatever was running when it
// came (a capture, taps booked or playing, a full pool, a detector held by a
// loud input), the engine then sounds as a fresh one with the same settings,
// sample for sample, and every node is back in the pool's ring.
TEST(TapSchedulerClearing, AfterAClearTheEngineSoundsAsAFreshOne) {
    auto sameSettings = [](Engine& e) {
        e.allStepsOn();
        e.pattern.setTempoBpm(50.0f);  // a bar of 211680 samples: the taps of many onsets overlap
        // The pattern's feedback sets the gain of step 0 and the scheduler's sets the repeats, so
        // both have to match between the two engines.
        e.pattern.setFeedback(0.6f);
        e.scheduler.setFeedback(0.6f);
        e.pattern.setStepPan(3, 0.1f);
        e.pattern.setStepPan(9, 0.8f);
    };
    // A hit of 256 samples every 24 blocks of 256 (after the five warm-up
    // blocks): each fires, captures for 18 blocks, and the detector is
    // released and warmed up again before the next. Or a loud input that goes
    // on from block `heldFrom`.
    auto history = [](int block, int heldFrom) {
        // The period of 24 blocks is 18 of capture (4410 samples in blocks of 256), one that
        // releases and five of warm-up. Hits thus come at blocks 5, 29, 53 and so on, each at the
        // first block that can fire.
        const bool loud = block >= heldFrom || (block >= 5 && (block - 5) % 24 == 0);
        return filled(256, loud ? 0.5f : 0.0f);
    };
    constexpr int kNever = 1 << 30;
    constexpr int kSeventhOnset = 5 + 24 * 6;
    const struct {
        const char* what;
        int blocks;
        // In the third row the input turns loud 18 blocks after the onset, just as the capture has
        // ended. The detector is then judged on loud blocks and never released.
        int heldFrom;
        bool capturing, triggered;
        int fewestTaps;
    } moments[] = {
        {"a capture running, its taps booked", 6, kNever, true, true, 16},
        {"taps playing and booked, the pool nearly full", kSeventhOnset + 20, kNever, false, false, 90},
        {"the detector held by a loud input that goes on", kSeventhOnset + 21, kSeventhOnset + 18, false, true, 90},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.what);
        auto cleared = makeEngine();
        sameSettings(*cleared);
        for (int b = 0; b < moment.blocks; ++b) cleared->block(history(b, moment.heldFrom));
        const TapScheduler& scheduler = cleared->scheduler;
        ASSERT_GE(scheduler.tapsInUse(), moment.fewestTaps);
        ASSERT_EQ(scheduler.echoBuffers()->captureActive(), moment.capturing ? 1 : 0);
        ASSERT_EQ(scheduler.onsetDetector().triggered(), moment.triggered ? 1 : 0);
        const bool held = moment.heldFrom < moment.blocks;
        // Only requested here; it takes effect in the first block of the comparison below.
        cleared->scheduler.clearEcho();
        auto fresh = makeEngine();
        sameSettings(*fresh);

        // The same later input to both: the loud input going on (or silence),
        // then hits and quiet noise, in blocks of many lengths.
        std::mt19937 random(7);
        std::int64_t done = 0;
        // 300000 samples cover a bar of 211680 and a capture, so step 0 of the early onsets is
        // compared as well.
        for (int b = 0; done < 300000; ++b) {
            const std::int32_t n = 1 + static_cast<std::int32_t>(random() % 700);
            std::vector<float> input(static_cast<std::size_t>(n));
            // When the input was held, the first six blocks stay loud. A cleared detector must
            // then go through its warm-up as the fresh one does, not remain triggered.
            const bool hit = b < 6 ? held : b % 40 == 10;
            for (float& x : input)
                x = hit ? 0.4f : std::uniform_real_distribution<float>(-0.01f, 0.01f)(random);
            const Engine::Out a = cleared->block(input, 0.25f);
            const Engine::Out f = fresh->block(input, 0.25f);
            ASSERT_EQ(std::memcmp(a.one.data(), f.one.data(), input.size() * sizeof(float)), 0) << "block " << b;
            ASSERT_EQ(std::memcmp(a.two.data(), f.two.data(), input.size() * sizeof(float)), 0) << "block " << b;
            ASSERT_EQ(cleared->scheduler.tapsInUse(), fresh->scheduler.tapsInUse()) << "block " << b;
            if (b == 0) {
                // The clear was taken up in this block, and the warm-up keeps anything new from
                // being booked in it.
                ASSERT_EQ(scheduler.tapsInUse(), 0);
                // All 100 nodes still in the ring, linked both ways.
                std::vector<const TapEvent*> seen;
                const TapEvent* node = scheduler.firstTap();
                // Walks the whole pool, free nodes included. Meeting no node twice and coming back
                // to the first proves that the ring is closed and none was lost.
                for (int k = 0; k < TapScheduler::kPoolSize; ++k, node = node->next) {
                    ASSERT_EQ(node->next->previous, node);
                    ASSERT_EQ(std::find(seen.begin(), seen.end(), node), seen.end());
                    seen.push_back(node);
                }
                EXPECT_EQ(node, scheduler.firstTap());
            }
            done += n;
        }
        EXPECT_GT(fresh->scheduler.tapsInUse(), 0) << "the later input booked no tap to compare";
    }
}

TEST(TapSchedulerLongBlocks, AOneBarEchoAt50BpmRepeatsExactlyInBlocksOf8192) {
    auto engine = makeEngine();
    engine->pattern.setTempoBpm(50.0f);
    // The delay plus a block, 211680 + 8192, is longer than the line of 216090, so a block cannot
    // be mixed in one go without reading slots it has yet to write.
    engine->pattern.setStepLength(23.0f / 86.0f);  // one bar: 211680 samples, 4410 short of the line
    engine->pattern.setStepOn(1, 1.0f);
    engine->scheduler.setDelayDistance(static_cast<float>(engine->pattern.stepLengthSamples()));
    engine->scheduler.setFeedback(0.3f);
    ASSERT_EQ(engine->pattern.stepLengthSamples(), 211680);
    for (int i = 0; i < 5; ++i) engine->silence(8192);
    std::vector<float> onset = filled(8192, 0.0f);
    // A single sample of 100 passes the threshold alone and leaves silence around each repeat, so
    // a misplaced repeat shows as a non-zero sample.
    onset[0] = 100.0f;
    const std::int64_t onsetAt = engine->position;
    std::vector<float> left;
    // The warm-up output is not kept; zeros take its place so that an index in `left` equals the
    // engine's position.
    left.resize(static_cast<std::size_t>(onsetAt), 0.0f);
    Engine::Out out = engine->block(onset);
    left.insert(left.end(), out.one.begin(), out.one.end());
    // Long enough for the tap itself, a sixteenth after the onset, and four repeats: about 100,
    // 30, 9, 2.7 and 0.81.
    while (left.size() < static_cast<std::size_t>(onsetAt + 13230 + 4 * 211680 + 10)) {
        out = engine->block(filled(8192, 0.0f));
        left.insert(left.end(), out.one.begin(), out.one.end());
    }
    float expected = 100.0f;
    std::int64_t next = onsetAt + 13230;
    for (std::size_t t = 0; t < left.size(); ++t) {
        if (static_cast<std::int64_t>(t) == next) {
            ASSERT_EQ(left[t], expected) << "repeat at " << t;
            // Multiplied step by step in float, as the echo does it; a power worked out at once
            // could round differently.
            expected = 0.3f * expected;
            next += 211680;
        } else {
            ASSERT_EQ(left[t], 0.0f) << t;
        }
    }
}

TEST(TapSchedulerLongBlocks, ABlockThatFitsGivesTheSameOutputEitherWay) {
    std::vector<std::unique_ptr<Engine>> engines;
    for (int e = 0; e < 2; ++e) {
        engines.push_back(makeEngine());
        engines.back()->allStepsOn();
        engines.back()->pattern.setShuffle(0.5f);
        engines.back()->pattern.setStepPan(3, 0.8f);
        engines.back()->scheduler.setFeedback(0.6f);
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
    for (int b = 0; b < 600; ++b) {
        std::vector<float> input(512);
        // The loud blocks average about 0.3 * 512 = 154 in level and fire; the others stay under 4
        // and let the detector release.
        for (float& x : input) x = b % 40 == 8 ? noise(random) : 0.01f * noise(random);
        std::vector<float> one[2], two[2];
        for (int e = 0; e < 2; ++e) {
            one[e] = filled(512, 0.0f);
            two[e] = filled(512, 0.0f);
            TapScheduler& s = engines[static_cast<std::size_t>(e)]->scheduler;
            s.beginBlock(input.data(), one[e].data(), two[e].data(), 512);
            // One engine renders and finishes in the combined call, the other in two separate
            // calls. Both get the same input, so their outputs must be the same bits.
            if (e == 0) {
                s.renderAndFinish();
            } else {
                s.renderTaps();
                s.finishBlock();
            }
        }
        ASSERT_EQ(std::memcmp(one[0].data(), one[1].data(), 512 * sizeof(float)), 0) << b;
        ASSERT_EQ(std::memcmp(two[0].data(), two[1].data(), 512 * sizeof(float)), 0) << b;
    }
}

// Runs random settings, patterns, block lengths (up to `longestBlock`) and
// input through the engine and through the plain model at `rate`, comparing
// every output sample bit for bit; with `changeRates`, the rate changes now
// and then between blocks.
void compareWithReference(unsigned seed, std::int32_t firstPosition, std::int32_t longestBlock = 1500,
                          float rate = 44100.0f, bool changeRates = false) {
    std::mt19937 random(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    // Both engines read this one pattern, so its settings need writing once. Delay, feedback,
    // sensitivity and clears are held by each engine and have to be sent to both.
    PatternState pattern(rate);
    auto scheduler = std::make_unique<TapScheduler>(&pattern, rate);
    auto reference = std::make_unique<ReferenceEngine>(&pattern, rate);
    scheduler->setBlockStartForTesting(firstPosition);
    reference->setBlockStart(firstPosition);

    auto delay = [&]() {
        const auto d = static_cast<float>(pattern.stepLengthSamples());
        scheduler->setDelayDistance(d);
        reference->setDelayDistance(d);
    };
    auto clear = [&]() {
        scheduler->clearEcho();
        reference->clearEcho();
    };
    auto randomSettings = [&]() {
        pattern.setTempoBpm(uniform(50.0f, 250.0f));
        pattern.setStepLength(uniform(0.0f, 1.0f));
        // Comes after tempo and step length, from which the distance is worked out. The model acts
        // at once and the scheduler at its next block, but no sample passes in between, so they
        // still agree.
        delay();
        clear();
        pattern.setSampleTime(uniform(0.0f, 0.25f));
        const float feedback = uniform(0.0f, 1.0f);
        pattern.setFeedback(feedback);
        scheduler->setFeedback(feedback);
        reference->setFeedback(feedback);
        // Puts the arm threshold between 28 and 108.
        const float sensitivity = uniform(0.0f, 0.2f);
        scheduler->setSensitivity(sensitivity);
        reference->setSensitivity(sensitivity);
        pattern.setShuffle(uniform(0.0f, 1.0f));
        for (int j = 0; j < 16; ++j) {
            pattern.setStepOn(j, chance(60) ? 1.0f : 0.0f);
            pattern.setStepVolume(j, uniform(0.0f, 1.0f));
            // The ends silence one side and the centre gives both sides in full; the random value
            // covers the pans in between.
            const float pans[] = {0.0f, 0.5f, 1.0f, uniform(0.0f, 1.0f)};
            pattern.setStepPan(j, pans[random() % 4]);
        }
    };
    randomSettings();

    std::int64_t done = 0;
    int blocks = 0;
    while (done < 1500000) {
        if (chance(1)) randomSettings();
        if (chance(1)) {
            pattern.setTempoBpm(uniform(50.0f, 250.0f));  // tempo alone moves the delay, keeps the echo
            delay();
        }
        if (changeRates && chance(1)) {
            const float rates[] = {22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 11025.0f};
            const float next = rates[random() % 7];
            // The scheduler goes first because it gives the pattern the new rate, from which the
            // model then reads its step length.
            ASSERT_TRUE(scheduler->changeSampleRate(next)) << next;
            reference->changeSampleRate(next);
        }
        const std::int32_t n = chance(5) ? 0 : std::uniform_int_distribution<std::int32_t>(1, longestBlock)(random);
        // Even 1500 samples at 0.002 sum to at most 3, so quiet blocks release the detector and
        // the rare loud ones provide the onsets.
        const float amplitude = chance(4) ? 0.8f : 0.002f;
        std::vector<float> input(static_cast<std::size_t>(n));
        for (float& x : input) x = uniform(-amplitude, amplitude);
        if (n > 0 && chance(3)) input[random() % input.size()] = std::numeric_limits<float>::quiet_NaN();
        if (n > 0 && chance(3)) input[random() % input.size()] = -std::numeric_limits<float>::infinity();
        // The two outputs lie one after the other with two spare samples behind them. The
        // comparison takes in the spare ones, so a write just past the end shows too.
        std::vector<float> out(2 * static_cast<std::size_t>(n) + 2), plain;
        for (float& x : out) x = chance(50) ? 0.0f : uniform(-1.0f, 1.0f);  // whatever the host left
        plain = out;
        scheduler->beginBlock(input.data(), out.data(), out.data() + n, n);
        scheduler->renderAndFinish();
        reference->process(input.data(), plain.data(), plain.data() + n, n);
        ASSERT_EQ(std::memcmp(out.data(), plain.data(), out.size() * sizeof(float)), 0)
            << "seed " << seed << " block " << blocks << " at " << done;
        // Catches taps that were lost or kept too long even while they are silent.
        ASSERT_EQ(static_cast<std::size_t>(scheduler->tapsInUse()), reference->tapsInUse()) << blocks;
        done += n;
        ++blocks;
    }
}

TEST(TapSchedulerReference, MatchesPlainSampleBySampleWorkBitForBit) {
    compareWithReference(1, 0);
    compareWithReference(2, 1000000000 - 700000);  // the counter wraps along the way
    // The very first non-empty block crosses the wrap.
    compareWithReference(3, 1000000000 - 1);
    // Short blocks, as most hosts play them: taps start and end in the middle
    // of blocks while others play whole ones.
    compareWithReference(4, 0, 128);
    compareWithReference(5, 1000000000 - 300000, 128);
}

TEST(TapSchedulerReference, MatchesAtOtherRatesAndAcrossRateChanges) {
    compareWithReference(6, 0, 1500, 48000.0f);
    compareWithReference(7, 1000000000 - 700000, 512, 22050.0f);
    // This run and the next also change the rate along the way; the two before only start at
    // another one.
    compareWithReference(8, 0, 1500, 96000.0f, true);
    compareWithReference(9, 1000000000 - 900000, 256, 44100.0f, true);
}

TEST(TapSchedulerInput, NonFiniteSamplesActAsSilenceThroughout) {
    std::vector<std::unique_ptr<Engine>> engines;
    for (int e = 0; e < 2; ++e) {
        engines.push_back(makeEngine());
        engines.back()->allStepsOn();
        engines.back()->scheduler.setFeedback(0.9f);
        engines.back()->pattern.setFeedback(0.9f);
    }
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int b = 0; b < 800; ++b) {
        std::vector<float> clean = filled(512, b % 100 == 6 ? 0.4f : 0.0f);
        std::vector<float> dirty = clean;
        if (b % 7 == 6) {
            // Since 7 leaves 1 when divided by 3, successive bad blocks take the three values in
            // turn. The other engine gets 0 in the same place. Block 6 is also a loud one, so an
            // onset with a NaN in it is covered.
            dirty[static_cast<std::size_t>(b) % 512] = bad[b % 3];
            clean[static_cast<std::size_t>(b) % 512] = 0.0f;
        }
        const Engine::Out a = engines[0]->block(clean);
        const Engine::Out d = engines[1]->block(dirty);
        ASSERT_EQ(std::memcmp(a.one.data(), d.one.data(), 512 * sizeof(float)), 0) << b;
        ASSERT_EQ(std::memcmp(a.two.data(), d.two.data(), 512 * sizeof(float)), 0) << b;
        // A non-finite value that reached the lines would come back through the feedback of 0.9,
        // so each output sample is checked.
        for (float x : d.one) ASSERT_TRUE(std::isfinite(x)) << b;
    }
}

TEST(TapSchedulerThreads, ParameterWritesDuringProcessingAreSafe) {
    auto engine = makeEngine();
    engine->allStepsOn();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        float x = 0.0f;
        while (!stop.load()) {
            // Sweeps from 0 to just above 1 in steps of 0.01 and starts again, so settings keep
            // changing while blocks are played.
            x = x > 1.0f ? 0.0f : x + 0.01f;
            engine->pattern.setTempoNormalized(x);
            engine->pattern.setStepLength(1.0f - x);
            engine->scheduler.setDelayDistance(static_cast<float>(engine->pattern.stepLengthSamples()));
            engine->scheduler.setFeedback(x);
            engine->scheduler.setSensitivity(x * 0.1f);
            engine->pattern.setShuffle(x);
            engine->pattern.setStepVolume(static_cast<int>(x * 15.0f), x);
            // Clears come in the upper half of the sweep only, which leaves the lower half for
            // taps and echo to build up.
            if (x > 0.5f) engine->scheduler.clearEcho();
        }
    });
    for (int b = 0; b < 400; ++b) {
        const Engine::Out out = engine->block(filled(512, b % 10 == 0 ? 0.5f : 0.0f));
        // What a block sounds like depends on how the threads interleave, so the test can ask only
        // that samples stay finite.
        for (float v : out.one) ASSERT_TRUE(std::isfinite(v));
    }
    stop.store(true);
    writer.join();
}

TEST(TapSchedulerAllocation, EachFailurePointSetsTheFlagAndTearsDownCleanly) {
    PatternState pattern(44100.0f);
    // Zero turns the forced failure off, so that the count below is that of a complete
    // construction.
    allocation::failAllocationAt(0);
    allocation::resetAttemptCount();
    { TapScheduler whole(&pattern, 44100.0f); }
    const long attempts = allocation::attemptCount();
    ASSERT_EQ(attempts, 5);  // pool, echo buffers, capture ring, line 1, line 2
    for (long failing = 1; failing <= attempts; ++failing) {
        // Reset on each pass, or the flag from the previous failure would satisfy the check.
        constructionFailed = 0;
        allocation::failAllocationAt(failing);
        {
            TapScheduler scheduler(&pattern, 44100.0f);
            EXPECT_EQ(constructionFailed, 1) << failing;
            // Failures 1 and 2 hit the pool and the echo object itself, so there is none to
            // return. From 3 on the object exists but lacks one of its buffers.
            EXPECT_EQ(scheduler.echoBuffers() != nullptr, failing > 2) << failing;
            // A half-built scheduler ignores work rather than touching what is missing.
            float out[4] = {};
            const float in[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            scheduler.setDelayDistance(100.0f);
            scheduler.clearEcho();
            scheduler.setFeedback(0.5f);
            // Both outputs are the same array here.
            scheduler.beginBlock(in, out, out, 4);
            scheduler.renderAndFinish();
        }
    }
    // Without this and the reset of the flag, the last construction could not show that a
    // scheduler builds normally after the failures.
    allocation::failAllocationAt(0);
    constructionFailed = 0;
    TapScheduler scheduler(&pattern, 44100.0f);
    EXPECT_EQ(constructionFailed, 0);
}

}  // namespace

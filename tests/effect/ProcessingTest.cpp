// Audio through the host record: tap offsets, the echo, accumulation, clearing
// and long host blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "parameters/Parameters.h"
#include "host/Entry.h"
#include "tests/engine/MidpointSums.h"
#include "tests/support/EffectHarness.h"

namespace {

// The bursts start on a block boundary and are shorter than the 512-sample block, so the whole
// burst falls into the onset block.
constexpr int kBurstLength = 64;
constexpr float kBurst = 0.9f;  // a block level of 57.6 fires at sensitivity 0.02

// Silence with one short burst at `at`.
std::vector<float> burstAt(std::size_t at, std::size_t length) {
    std::vector<float> input(length, 0.0f);
    // The caller must leave at least 64 samples after `at`; the index is not checked against the
    // length.
    for (int k = 0; k < kBurstLength; ++k) input[at + static_cast<std::size_t>(k)] = kBurst;
    return input;
}

// The first sample at or after `from` that is not zero, or -1.
long firstSound(const std::vector<float>& signal, std::size_t from) {
    for (std::size_t i = from; i < signal.size(); ++i)
        if (signal[i] != 0.0f) return static_cast<long>(i);
    return -1;
}

class Processing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(fx.effect(), nullptr);
        // A fresh effect has feedback 0.3. At 0 the echo lines add no repeats, so any sound found
        // in the outputs is a tap itself.
        fx.set(kParamFeedback, 0.0f);
    }
    void allStepsOn() {
        for (int i = 0; i < 16; ++i) fx.set(kParamStepOn + i, 1.0f);
    }
    EffectHarness fx{pulsetrailMain};
};

// At 120 BPM a sixteenth is 5512.5 samples; with shuffle 0 step j sounds
// trunc(j * 5512.5) samples after the start of the onset block.
TEST_F(Processing, TapsSoundAtTheirStepsAfterTheOnsetBlock) {
    allStepsOn();
    const std::size_t onset = 5 * 512;  // the five warm-up blocks come first
    const auto out = fx.process(burstAt(onset, 100000), 512);
    // Worked from 5512.5: step 1 gives 5512, step 2 gives 11025 and step 3 gives 16537 from
    // 16537.5. Fractions are dropped per step and do not add up along the bar.
    const long expected[] = {5512,  11025, 16537, 22050, 27562, 33075, 38587, 44100,
                             49612, 55125, 60637, 66150, 71662, 77175, 82687};
    std::size_t from = onset;
    for (long offset : expected) {
        const long at = firstSound(out.left, from);
        EXPECT_EQ(at - static_cast<long>(onset), offset);
        // Without this exit a missing tap would turn -1 into a huge index in the reads below.
        if (at < 0) break;
        EXPECT_FLOAT_EQ(out.left[static_cast<std::size_t>(at)], kBurst * 0.51f);
        // The pan is still 0.5, which gives both sides the full tap, so the channels must match
        // exactly.
        EXPECT_EQ(out.right[static_cast<std::size_t>(at)], out.left[static_cast<std::size_t>(at)]);
        // Skips the 64 samples of the burst just found, so the next search stops at the following
        // tap and not inside this one.
        from = static_cast<std::size_t>(at) + kBurstLength;
    }
    // Step 0 sounds a bar later with the feedback times its volume: silent at feedback 0.
    EXPECT_EQ(firstSound(out.left, from), -1);
}

TEST_F(Processing, ShuffleMovesTheStepsByTheirTimingOffsets) {
    allStepsOn();
    fx.set(kParamShuffle, 0.99f);
    const std::size_t onset = 5 * 512;
    const auto out = fx.process(burstAt(onset, 100000), 512);
    // Shuffle moves steps both ways: step 1 goes from 5512 to 6146, later, while step 3 goes from
    // 16537 to 15032, earlier.
    const long expected[] = {6146,  11530, 15032, 22809, 27309, 34392, 37462, 44872,
                             49232, 55894, 60370, 66909, 70789, 78568, 81801};
    for (long offset : expected) {
        const std::size_t at = onset + static_cast<std::size_t>(offset);
        // Silence one sample earlier pins the start of the tap exactly; a tap that came early
        // would fail here.
        EXPECT_EQ(out.left[at - 1], 0.0f) << offset;
        EXPECT_FLOAT_EQ(out.left[at], kBurst * 0.51f) << offset;
    }
}

TEST_F(Processing, StepZeroComesABarLaterScaledByTheFeedback) {
    fx.set(kParamStepOn + 0, 1.0f);
    fx.set(kParamFeedback, 0.5f);
    fx.set(kParamStepVolume, 1.0f);
    fx.set(kParamStepPan, 0.0f);  // left only
    const std::size_t onset = 5 * 512;
    const auto out = fx.process(burstAt(onset, 100000), 512);
    // A bar is 16 * 5512.5 = 88200 samples. Sound at any earlier point would mean step 0 also
    // played within its own bar.
    EXPECT_EQ(firstSound(out.left, onset) - static_cast<long>(onset), 88200);
    EXPECT_EQ(out.left[onset + 88200], 0.5f * kBurst);
    EXPECT_EQ(firstSound(out.right, 0), -1);
}

TEST_F(Processing, TheEchoRepeatsEveryStepLengthWithTheFeedbackGain) {
    fx.set(kParamStepOn + 1, 1.0f);
    fx.set(kParamStepVolume + 2, 1.0f);
    fx.set(kParamFeedback, 0.5f);
    fx.set(kParamStepLength, 0.0f);  // one sixteenth triplet: 3675 samples at 120 BPM
    const std::size_t onset = 5 * 512, tap = onset + 5512;
    const auto out = fx.process(burstAt(onset, 40000), 512);
    // The repeats are 0.9, 0.45 and 0.225. Halving a float of this size is exact, so the
    // comparisons need no tolerance.
    EXPECT_EQ(out.left[tap], kBurst);
    EXPECT_EQ(out.left[tap + 3675], 0.5f * kBurst);
    EXPECT_EQ(out.left[tap + 2 * 3675], 0.25f * kBurst);
    EXPECT_EQ(out.left[tap + 3675 - 1], 0.0f);
}

TEST_F(Processing, AddsToWhatTheHostLeftInTheOutputs) {
    allStepsOn();
    const std::vector<float> input = burstAt(5 * 512, 30000);
    const auto wet = fx.process(input, 512, 0.0f);
    fx.request(effMainsChanged, 0, 0);
    // A second instance is needed because the first has already captured audio and run its
    // detector. Only a fresh one renders the same input from the same state.
    EffectHarness second(pulsetrailMain);
    second.set(kParamFeedback, 0.0f);
    for (int i = 0; i < 16; ++i) second.set(kParamStepOn + i, 1.0f);
    const auto mixed = second.process(input, 512, 0.25f);
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(mixed.left[i], 0.25f + wet.left[i]) << i;
        ASSERT_EQ(mixed.right[i], 0.25f + wet.right[i]) << i;
    }
}

TEST_F(Processing, SuspendClearsTheEcho) {
    fx.set(kParamStepOn + 1, 1.0f);
    fx.set(kParamFeedback, 0.9f);
    fx.set(kParamStepLength, 0.0f);
    // The tap starts at 2560 + 5512 = 8072 and its first repeat at 11747, so the echo is still
    // sounding when these 12000 samples end.
    const auto before = fx.process(burstAt(5 * 512, 12000), 512);
    ASSERT_NE(firstSound(before.left, 0), -1);
    fx.request(effMainsChanged, 0, 0);
    // With repeats 3675 samples apart, 20000 samples of silence give anything left in the lines
    // several chances to be heard.
    const auto after = fx.process(std::vector<float>(20000, 0.0f), 512);
    EXPECT_EQ(firstSound(after.left, 0), -1);
    EXPECT_EQ(firstSound(after.right, 0), -1);
}

// Step 4 sounds a quarter note (half a second at 120 BPM) after its onset, in
// samples of the rate the engine has taken: the one announced before the
// latest resume. A rate announced while running waits for the next resume.
TEST_F(Processing, AnnouncedSampleRatesTakeEffectAtTheNextResume) {
    fx.set(kParamStepOn + 4, 1.0f);
    fx.set(kParamSampleTime, 0.0f);  // each capture over long before the next burst
    const std::size_t onset = 5 * 512;
    auto quarterNote = [&]() {
        return firstSound(fx.process(burstAt(onset, 60000), 512).left, 0) - static_cast<long>(onset);
    };
    fx.request(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(quarterNote(), 22050) << "not resumed yet";
    fx.request(effMainsChanged, 0, 1);
    EXPECT_EQ(quarterNote(), 24000);
    fx.request(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(quarterNote(), 24000) << "announced while running";
    fx.request(effMainsChanged, 0, 0);
    fx.request(effMainsChanged, 0, 1);
    EXPECT_EQ(quarterNote(), 48000);
}

TEST_F(Processing, NonFiniteInputNeverReachesTheOutputs) {
    fx.set(kParamStepOn + 1, 1.0f);
    fx.set(kParamFeedback, 0.0f);
    std::vector<float> input = burstAt(5 * 512, 30000);
    input[5 * 512 + 3] = std::nanf("");
    input[5 * 512 + 4] = INFINITY;
    const auto out = fx.process(input, 512);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_TRUE(std::isfinite(out.right[i])) << i;
    }
    // Silence would pass the finite checks too, so the tap must still sound despite the two bad
    // samples inside its burst.
    EXPECT_NE(firstSound(out.left, 0), -1);
}

TEST_F(Processing, FeedbackAboveOneIsHeldAtOne) {
    fx.set(kParamStepOn + 1, 1.0f);
    fx.set(kParamStepLength, 0.0f);
    fx.set(kParamFeedback, 7.0f);
    const auto out = fx.process(burstAt(5 * 512, 200000), 512);
    const std::size_t tap = 5 * 512 + 5512;
    // 40 repeats of 3675 samples end well inside the render. A gain even slightly above or below 1
    // would have built up by then and missed the original level.
    EXPECT_EQ(out.left[tap + 40 * 3675], kBurst * 0.51f);  // repeats at full level, no growth
    for (float sample : out.left) ASSERT_LE(std::fabs(sample), kBurst);
}

// Panned taps whose sums lie within 2^-53 of a midpoint between two floats,
// through the record (and so in the audio path's floating-point mode): the
// outputs hold the sums rounded once, on whichever line the pan scales.
TEST_F(Processing, PannedSumsNextToAMidpointAreRoundedOnce) {
    const std::size_t onset = 5 * 512;
    std::vector<float> input = burstAt(onset, 60000);
    for (int k = 0; k < kMidpointSumCount; ++k) {
        const MidpointSum& sum = kMidpointSums[k];
        for (const int step : {midpointpattern::pannedStep(k), midpointpattern::centredStep(k)}) {
            fx.set(kParamStepOn + step, 1.0f);
            fx.set(kParamStepVolume + 2 * step, 1.0f);
            fx.set(kParamStepPan + 2 * step, step == midpointpattern::pannedStep(k) ? sum.pan : 0.5f);
        }
        const std::size_t at = onset + static_cast<std::size_t>(midpointpattern::capturedAt(k));
        input[at] = sum.first;
        input[at + midpointpattern::kApart] = sum.t;
    }
    const auto out = fx.process(input, 512);
    for (int k = 0; k < kMidpointSumCount; ++k) {
        const MidpointSum& sum = kMidpointSums[k];
        const std::size_t at = onset + static_cast<std::size_t>(midpointpattern::landsAt(k));
        const bool lineOneScaled = sum.pan > 0.5f;
        EXPECT_EQ((lineOneScaled ? out.left : out.right)[at], sum.rounded) << sum.what;
        EXPECT_EQ((lineOneScaled ? out.right : out.left)[at], sum.first + sum.t) << sum.what;
    }
}

// At 50 BPM with a step of one bar (211680 samples) the echo lines have 4410
// samples of headroom; a host block of 8192 must still give the same echo.
TEST_F(Processing, LongHostBlocksGiveTheSameEchoAsShortOnes) {
    auto render = [](int block) {
        // Each render has its own effect, which hides the fixture's, so neither block size
        // inherits the state of the other.
        EffectHarness fx(pulsetrailMain);
        fx.set(kParamTempo, 50.0f);
        fx.set(kParamStepLength, 23.0f / 86.0f);  // 24 sixteenth triplets: one bar
        fx.set(kParamStepOn + 1, 1.0f);
        fx.set(kParamStepVolume + 2, 1.0f);
        fx.set(kParamFeedback, 0.5f);
        // The burst starts at 40960, which is block 5 of 8192 and block 80 of 512. Both renders
        // therefore see the onset at a block boundary, and every offset counts from the same
        // sample.
        return fx.process(burstAt(5 * 8192, 5 * 8192 + 13230 + 3 * 211680 + 1000), block);
    };
    const auto shortBlocks = render(512);
    const auto longBlocks = render(8192);
    // At 50 BPM a sixteenth is 13230 samples, so step 1 sounds this far after the onset block.
    const std::size_t tap = 5 * 8192 + 13230;
    EXPECT_EQ(longBlocks.left[tap], kBurst);
    EXPECT_EQ(longBlocks.left[tap + 211680], 0.5f * kBurst);
    EXPECT_EQ(longBlocks.left[tap + 2 * 211680], 0.25f * kBurst);
    EXPECT_EQ(longBlocks.left[tap + 211680 - 1], 0.0f);
    EXPECT_EQ(shortBlocks.left, longBlocks.left);
    EXPECT_EQ(shortBlocks.right, longBlocks.right);
}

}  // namespace

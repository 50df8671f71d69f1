// Capture ring and echo lines: sizes, capture, the pan law, the feedback echo,
// and the chunked and batched loops against the plain model, ReferenceLines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "engine/EchoBuffers.h"
#include "tests/engine/KernelVariants.h"
#include "tests/engine/MidpointSums.h"
#include "tests/engine/ReferenceLines.h"

namespace {

// Checks EchoBuffers by driving it through its public calls and comparing ring, lines and outputs
// with expected numbers or with ReferenceLines. A test first captures samples into the ring, then
// adds tap stretches that read the ring and sum into the two lines at the line position, then
// mixes the lines into the outputs and advances. The small helpers wrap these steps, so a single
// tap or a captured vector takes one call. Comparisons with the model are bitwise, so both sides
// must get the same taps in the same order, the same moves and the same settings.
std::vector<float> zeros(std::int32_t n) { return std::vector<float>(static_cast<std::size_t>(n), 0.0f); }

// Moves the capture write position on by `n` samples of silence.
void skipCapture(EchoBuffers& echo, std::int32_t n) {
    // The samples are written like others, so the slots passed over end up holding zeros. The
    // capture is armed for exactly the length handed over, which leaves none running for the next
    // step of a test.
    const std::vector<float> silence = zeros(n);
    echo.startCapture(n);
    echo.capture(silence.data(), n);
}

// Arms a capture of exactly the vector's size and delivers it in one block, so the capture is
// finished on return. The samples land from the current write position on, which is ring index 0
// on new buffers; tests that use source 0 for the first sample rely on that.
void captureSamples(EchoBuffers& echo, const std::vector<float>& samples) {
    echo.startCapture(static_cast<std::int32_t>(samples.size()));
    echo.capture(samples.data(), static_cast<std::int32_t>(samples.size()));
}

// Compares the stored bytes, so 0.0 and -0.0 count as different and a NaN equals a NaN with the
// same bits. The length is in floats, not bytes.
bool sameBits(const float* a, const float* b, std::int32_t n) {
    return std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(float)) == 0;
}

// Compares both lines over their full length, not just the slots a test meant to touch, so a stray
// write anywhere in them fails too. The line and delayed positions are not part of this
// comparison.
bool sameLines(const EchoBuffers& echo, const ReferenceLines& plain) {
    return sameBits(echo.lineOne(), plain.line1.data(), echo.lineLength) &&
           sameBits(echo.lineTwo(), plain.line2.data(), echo.lineLength);
}

// Resolves the pan to a kind and a factor first, since a stretch carries those two and not the pan
// itself. The source is an index into the ring, while the offset counts from the current line
// position.
TapStretch stretchOf(std::int32_t source, std::int32_t count, std::int32_t offset, float pan, float gain) {
    const TapPan resolved = tapPanFor(pan);
    return {source, count, offset, resolved.kind, gain, resolved.factor};
}

// One tap's stretch added on its own.
void addTap(EchoBuffers& echo, std::int32_t source, std::int32_t count, std::int32_t offset, float pan, float gain) {
    TapStretch stretch = stretchOf(source, count, offset, pan, gain);
    echo.addStretches(&stretch, 1);
}

TEST(EchoBuffersSizes, RingAndLinesFollowTheSampleRate) {
    const struct {
        float rate;
        std::int32_t ring, line;
    } cases[] = {{44100.0f, 357210, 216090}, {48000.0f, 388800, 235200}};
    for (const auto& c : cases) {
        EchoBuffers echo(c.rate);
        ASSERT_TRUE(echo.complete());
        EXPECT_EQ(echo.captureLength, c.ring);
        EXPECT_EQ(echo.lineLength, c.line);
        EXPECT_EQ(echo.delayDistance(), c.line - 3000);  // line position 0, delayed position 3000
        // A move of 0 leaves the position alone and returns it, which makes this a way to read the
        // line position.
        EXPECT_EQ(echo.advance(0), 0);
        EXPECT_EQ(echo.captureActive(), 0);
    }
}

TEST(EchoBuffersCapture, TakesTheStartOfEachBlockUntilTheCountIsDone) {
    EchoBuffers echo(44100.0f);
    const std::vector<float> block(1024, 0.25f);
    echo.startCapture(4410);
    const std::int32_t expected[] = {1024, 2048, 3072, 4096, 4410};
    // Four blocks are taken whole, up to 4096, and the fifth gives its first 314 samples to reach
    // 4410. The capture has to count as active before each of the five calls, including the last,
    // partial one.
    for (std::int32_t position : expected) {
        EXPECT_EQ(echo.captureActive(), 1);
        echo.capture(block.data(), 1024);
        EXPECT_EQ(echo.captureWritePosition(), position);
    }
    EXPECT_EQ(echo.captureActive(), 0);
    EXPECT_EQ(echo.captureRing()[4409], 0.25f);
    // The fifth block had 710 samples left over. This slot is the first one they would have
    // reached, so a zero here shows that the rest of the block was dropped.
    EXPECT_EQ(echo.captureRing()[4410], 0.0f);
    echo.capture(block.data(), 1024);  // no capture running: nothing taken
    EXPECT_EQ(echo.captureWritePosition(), 4410);
}

TEST(EchoBuffersCapture, WrapsAtTheEndOfTheRing) {
    EchoBuffers echo(44100.0f);
    skipCapture(echo, echo.captureLength - 100);
    std::vector<float> samples(300);
    // Each sample holds its own number, so a slot's value tells which sample landed there. With
    // 100 slots left before the end, samples 1 to 100 fill them and 101 to 300 go to indices 0 to
    // 199, leaving the write position at 200.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i + 1);
    captureSamples(echo, samples);
    EXPECT_EQ(echo.captureWritePosition(), 200);
    EXPECT_EQ(echo.captureRing()[echo.captureLength - 100], 1.0f);
    EXPECT_EQ(echo.captureRing()[echo.captureLength - 1], 100.0f);
    EXPECT_EQ(echo.captureRing()[0], 101.0f);
    EXPECT_EQ(echo.captureRing()[199], 300.0f);
}

TEST(EchoBuffersCapture, NonFiniteAndHugeInputIsCapturedAsSilence) {
    EchoBuffers echo(44100.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // The next float above 1e20. Together with 1e20 itself it pins the limit exactly: a magnitude
    // of 1e20 is kept, and one step more becomes 0, for either sign. 3.0e38 shows that finite
    // values are cut as well.
    const float above = std::nextafter(1e20f, inf);
    captureSamples(echo, {0.5f, std::nanf(""), inf, -inf, -0.5f, 3.0e38f, 1e20f, -1e20f, above, -above});
    const float* ring = echo.captureRing();
    const float expected[] = {0.5f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 1e20f, -1e20f, 0.0f, 0.0f};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ring[i], expected[i]) << i;
}

TEST(EchoBuffersTaps, PanLawSendsTheLouderSideTheFullTap) {
    const struct {
        float pan, gain, line1, line2;
    } cases[] = {
        {0.25f, 0.5f, 0.5f, 0.25f}, {0.75f, 0.5f, 0.25f, 0.5f}, {0.0f, 1.0f, 1.0f, 0.0f},
        {1.0f, 1.0f, 0.0f, 1.0f},   {0.5f, 1.0f, 1.0f, 1.0f},   {0.5f, 0.0f, 0.0f, 0.0f},
    };
    // The side the pan leans to gets sample × gain, and the other side gets that times a factor.
    // For pan 0.25 and gain 0.5, line one takes 0.5 and line two 0.5 × (2 × 0.25) = 0.25. At 0.5
    // both take the full tap. New buffers stand at line position 0, so offset 5 is index 5.
    for (const auto& c : cases) {
        EchoBuffers echo(44100.0f);
        captureSamples(echo, {1.0f});
        addTap(echo, 0, 1, 5, c.pan, c.gain);
        EXPECT_EQ(echo.lineOne()[5], c.line1) << c.pan;
        EXPECT_EQ(echo.lineTwo()[5], c.line2) << c.pan;
    }
}

// Where two taps overlap, the scaled side's sum is the exact sum rounded once.
// Rounding the product to single first gives another sample in about a third
// of the overlap, which the fixture must see.
TEST(EchoBuffersTaps, ScaledSideSumsAreRoundedOnceWhereTapsOverlap) {
    // The first tap covers slots 0 to 3999 and the second 1000 to 4999, so they overlap in 3000
    // slots, 1000 to 3999.
    constexpr std::int32_t kLength = 4000, kShift = 1000;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<std::size_t>(kLength + kShift));
    for (float& x : samples) x = noise(random);
    const float gains[2] = {0.8f, 0.6f};
    for (const float pan : {0.7f, 0.9f, 0.1f}) {
        const bool lineOneScaled = pan > 0.5f;
        // The factor belongs to the side away from the pan: pan 0.7 scales line one by about 0.6,
        // and pan 0.1 scales line two by 0.2.
        const float factor = lineOneScaled ? 2.0f * (1.0f - pan) : 2.0f * pan;
        // Tap k plays samples from k * kShift, at k * kShift in the line.
        std::vector<float> rule(static_cast<std::size_t>(kLength + kShift), 0.0f), full = rule, twice = rule;
        // The taps have to be summed in list order. A product added to an empty slot is merely
        // rounded to single, while the second one is fused with what is already there; swapping
        // the taps would fuse the other product and could change the last bit.
        for (int k = 0; k < 2; ++k) {
            for (std::int32_t i = 0; i < kLength; ++i) {
                const auto at = static_cast<std::size_t>(k * kShift + i);
                const float t = samples[at] * gains[k];
                rule[at] = std::fmaf(factor, t, rule[at]);
                // Here the product is rounded to single before the sum is rounded again, the
                // result the rule must be told apart from. Should a build fuse this line, it would
                // equal the rule and the count of differences below would drop to 0.
                twice[at] += factor * t;
                full[at] += t;
            }
        }
        int differing = 0;
        for (std::size_t i = 0; i < rule.size(); ++i) differing += rule[i] != twice[i] ? 1 : 0;
        // The two roundings can part only in the 3000 overlapping slots, because adding to 0.0
        // gives the rounded product either way. More than 400 differences are required, so that a
        // kernel rounding twice could not pass the bitwise comparisons below.
        EXPECT_GT(differing, kLength / 10) << pan;

        const auto size = static_cast<std::int32_t>(rule.size());
        ReferenceLines plain(44100.0f);
        plain.capture(samples.data(), static_cast<std::int32_t>(samples.size()));
        for (int k = 0; k < 2; ++k) plain.renderTap(k * kShift, kLength, k * kShift, pan, gains[k]);
        // The plain model is held to the rule first. If it rounded wrongly itself, the tests that
        // compare the buffers with it would prove nothing.
        const std::vector<float>& plainScaled = lineOneScaled ? plain.line1 : plain.line2;
        const std::vector<float>& plainOther = lineOneScaled ? plain.line2 : plain.line1;
        EXPECT_TRUE(sameBits(plainScaled.data(), rule.data(), size)) << "plain model, pan " << pan;
        EXPECT_TRUE(sameBits(plainOther.data(), full.data(), size)) << "plain model, pan " << pan;
        for (const KernelVariant& variant : kernelVariants()) {
            // New buffers for each variant, because taps add to what the lines hold; reused ones
            // would carry the previous variant's sums.
            EchoBuffers echo(44100.0f);
            echo.useKernelsForTesting(*variant.kernels);
            captureSamples(echo, samples);
            TapStretch stretches[] = {stretchOf(0, kLength, 0, pan, gains[0]),
                                      stretchOf(kShift, kLength, kShift, pan, gains[1])};
            echo.addStretches(stretches, 2);
            const float* scaled = lineOneScaled ? echo.lineOne() : echo.lineTwo();
            const float* other = lineOneScaled ? echo.lineTwo() : echo.lineOne();
            EXPECT_TRUE(sameBits(scaled, rule.data(), size)) << variant.name << " pan " << pan;
            EXPECT_TRUE(sameBits(other, full.data(), size)) << variant.name << " pan " << pan;
        }
    }
}

// The crafted sums next to a midpoint: every path, the plain model, the
// separate and the one-pass work all give the once-rounded sum.
TEST(EchoBuffersTaps, SumsNextToAMidpointAreRoundedOnceOnEveryPath) {
    for (const MidpointSum& c : kMidpointSums) {
        const bool lineOneScaled = c.pan > 0.5f;
        const TapPan resolved = tapPanFor(c.pan);
        // The product of two floats fits a double exactly, 24 + 24 bits being less than 53. The
        // sum may not fit, so it is rounded to double here and a second time in the cast to float,
        // which can tip a value lying next to a midpoint to the wrong side.
        const double inDouble = static_cast<double>(c.first) + static_cast<double>(resolved.factor) * c.t;
        ASSERT_NE(static_cast<float>(inDouble), c.rounded) << c.what << ": not a case where the double sum differs";
        // Checks the table's own answer against std::fmaf, so a wrong entry stops the test here
        // rather than being blamed on a kernel.
        ASSERT_EQ(std::fmaf(resolved.factor, c.t, c.first), c.rounded) << c.what;
        const float fullSide = c.first + c.t;
        const std::vector<float> samples = {c.first, c.t};

        ReferenceLines plain(44100.0f);
        plain.capture(samples.data(), 2);
        // A centred tap of gain 1 puts the first term unchanged on both lines. The second tap then
        // adds to slot 7, scaled on one line and in full on the other, which is exactly the sum in
        // the table.
        plain.renderTap(0, 1, 7, 0.5f, 1.0f);
        plain.renderTap(1, 1, 7, c.pan, 1.0f);
        EXPECT_EQ((lineOneScaled ? plain.line1 : plain.line2)[7], c.rounded) << "plain model, " << c.what;
        EXPECT_EQ((lineOneScaled ? plain.line2 : plain.line1)[7], fullSide) << "plain model, " << c.what;

        for (const KernelVariant& variant : kernelVariants()) {
            // In two calls, and in one list (a batch of taps, as a block hands them over).
            for (const bool oneList : {false, true}) {
                EchoBuffers echo(44100.0f);
                echo.useKernelsForTesting(*variant.kernels);
                captureSamples(echo, samples);
                // The ring holds the first term at index 0 and t at index 1, so each stretch is
                // one sample long and both end in slot 7. The order matters: the first term must
                // already be in the line when the scaled product is added.
                TapStretch stretches[] = {stretchOf(0, 1, 7, 0.5f, 1.0f), stretchOf(1, 1, 7, c.pan, 1.0f)};
                if (oneList) {
                    echo.addStretches(stretches, 2);
                } else {
                    echo.addStretches(&stretches[0], 1);
                    echo.addStretches(&stretches[1], 1);
                }
                const float* scaled = lineOneScaled ? echo.lineOne() : echo.lineTwo();
                const float* other = lineOneScaled ? echo.lineTwo() : echo.lineOne();
                EXPECT_EQ(scaled[7], c.rounded) << variant.name << ", " << c.what;
                EXPECT_EQ(other[7], fullSide) << variant.name << ", " << c.what;
            }
            // Through the one pass that adds and mixes a whole block: the
            // sums reach the outputs as they are (feedback 0, nothing delayed).
            EchoBuffers echo(44100.0f);
            echo.useKernelsForTesting(*variant.kernels);
            echo.setFeedback(0.0f);
            // 64 copies of the first term are followed by 64 of t, so each sample of the block
            // computes the same case, whichever vector lane or tail it falls in. The second
            // stretch therefore reads from index 64.
            std::vector<float> ring(64, c.first);
            ring.insert(ring.end(), 64, c.t);
            captureSamples(echo, ring);
            TapStretch whole[] = {stretchOf(0, 64, 0, 0.5f, 1.0f), stretchOf(64, 64, 0, c.pan, 1.0f)};
            std::vector<float> out1(64, 0.0f), out2(64, 0.0f);
            // The new buffers still have their starting delayed position, 3000, so the delayed
            // slots are silent and lie clear of slots 0 to 63. The outputs start at 0, and adding
            // zeros to the sums does not round them again.
            echo.addStretchesAndMix(whole, 2, out1.data(), out2.data(), 64);
            const std::vector<float>& scaledOut = lineOneScaled ? out1 : out2;
            for (std::size_t i = 0; i < 64; ++i) {
                ASSERT_EQ(scaledOut[i], c.rounded) << variant.name << ", one pass, sample " << i << ", " << c.what;
            }
        }
    }
}

TEST(EchoBuffersTaps, AStretchWrapsInTheRingAndInTheLines) {
    EchoBuffers echo(44100.0f);
    const std::int32_t ring = echo.captureLength;
    const std::int32_t line = echo.lineLength;
    skipCapture(echo, ring - 3);
    captureSamples(echo, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
    echo.advance(line - 2);
    // The samples 1 to 5 lie at the last three ring indices and at 0 and 1, and the line has two
    // slots left. The stretch thus falls into three pieces: two samples up to the line end, one
    // more up to the ring end, then two from the start of the ring into slots 1 and 2.
    addTap(echo, ring - 3, 5, 0, 0.5f, 1.0f);
    const float* l1 = echo.lineOne();
    EXPECT_EQ(l1[line - 3], 0.0f);
    EXPECT_EQ(l1[line - 2], 1.0f);
    EXPECT_EQ(l1[line - 1], 2.0f);
    EXPECT_EQ(l1[0], 3.0f);
    EXPECT_EQ(l1[2], 5.0f);
    EXPECT_EQ(l1[3], 0.0f);
    addTap(echo, 7, 0, 3, 0.5f, 1.0f);  // nothing to play
    addTap(echo, 7, -4, 3, 0.5f, 1.0f);
    EXPECT_EQ(l1[3], 0.0f);
}

// Runs blocks through the lines with a single tap sample at `tapAt`.
std::vector<float> echoOf(float feedback, std::int32_t distance, std::int32_t tapAt, std::int32_t total,
                          std::int32_t block, EchoBuffers& echo, float preset = 0.0f) {
    // Puts the value 1 at ring index 0, which the tap below reads, so the buffers passed in must
    // be new.
    captureSamples(echo, {1.0f});
    echo.setFeedback(feedback);
    echo.setDelayDistance(distance);
    std::vector<float> out1(static_cast<std::size_t>(total), preset), out2 = out1;
    for (std::int32_t at = 0; at < total; at += block) {
        // Offsets count from the line position, which stands at the start of the block, so the tap
        // goes in as tapAt - at. For tapAt 10 and blocks of 256 that is offset 10 in the first
        // block.
        if (tapAt >= at && tapAt < at + block) addTap(echo, 0, 1, tapAt - at, 0.5f, 1.0f);
        // The mix moves the delayed position on and advance moves the line position. Both go by
        // one block, which keeps the distance set once above constant. The total must be a
        // multiple of the block, or the last call would write past the outputs.
        echo.mixOut(out1.data() + at, out2.data() + at, block);
        echo.advance(block);
    }
    // The tap is centred, so both channels must agree to the bit and returning one of them is
    // enough.
    EXPECT_TRUE(sameBits(out1.data(), out2.data(), total));
    return out1;
}

TEST(EchoBuffersEcho, FeedbackRepeatsOncePerDelayDistance) {
    EchoBuffers echo(44100.0f);
    const std::vector<float> out = echoOf(0.5f, 1000, 10, 5120, 256, echo);
    for (std::int32_t t = 0; t < 5120; ++t) {
        // Counts the repeats: the tap itself at 10 is k = 0 and gives 1, 1010 gives 0.5, and 5010
        // gives 2^-5 = 0.03125. Powers of one half are exact floats, so equality can be asked for.
        // Before sample 10 the value of k is not used.
        const std::int32_t k = (t - 10) / 1000;
        const float expected = (t >= 10 && (t - 10) % 1000 == 0) ? std::ldexp(1.0f, -k) : 0.0f;
        ASSERT_EQ(out[static_cast<std::size_t>(t)], expected) << t;
    }
}

TEST(EchoBuffersEcho, FeedbackZeroGivesTheTapsAndClearsEveryDelayedSlot) {
    EchoBuffers echo(44100.0f);
    const std::vector<float> out = echoOf(0.0f, 1000, 10, 2048, 256, echo);
    // With feedback 0 the delayed sample adds nothing at 1010. The run still has to go past that
    // point, because slot 10 is cleared when it is read as a delayed sample.
    for (std::int32_t t = 0; t < 2048; ++t) ASSERT_EQ(out[static_cast<std::size_t>(t)], t == 10 ? 1.0f : 0.0f);
    // The slot held the tap until it was read as a delayed sample 1000 later.
    EXPECT_EQ(echo.lineOne()[10], 0.0f);
    EXPECT_EQ(echo.lineTwo()[10], 0.0f);
}

TEST(EchoBuffersEcho, WhatTheHostLeftInTheOutputsStays) {
    EchoBuffers echo(44100.0f);
    const std::vector<float> out = echoOf(0.5f, 100, 3, 512, 64, echo, 0.125f);
    // The outputs start at 0.125 and the mix adds to them: 0.125 + 1 at the tap, 0.125 + 0.5 one
    // distance later at 103, and the untouched preset where no echo falls.
    EXPECT_EQ(out[0], 0.125f);
    EXPECT_EQ(out[3], 1.125f);
    EXPECT_EQ(out[103], 0.625f);
    EXPECT_EQ(out[511], 0.125f);
}

TEST(EchoBuffersEcho, DelayDistanceIsMeasuredBackFromTheLinePosition) {
    EchoBuffers echo(44100.0f);
    const std::int32_t line = echo.lineLength;
    echo.advance(100);
    echo.setDelayDistance(5000);
    EXPECT_EQ(echo.delayDistance(), 5000);
    echo.setDelayDistance(60);
    EXPECT_EQ(echo.delayDistance(), 60);
    // Distances outside the line are reduced into it rather than leaving the lines.
    echo.setDelayDistance(line + 60);
    EXPECT_EQ(echo.delayDistance(), 60);
    echo.setDelayDistance(-10);
    // The line position is 100, so a distance of -10 puts the delayed position at 110, ahead of
    // it. Advancing by line - 50 wraps the line position to 50, and the distance becomes 50 - 110
    // + line = line - 60.
    EXPECT_EQ(echo.delayDistance(), line - 10);
    // The delayed position stays where it is while the line position moves on.
    EXPECT_EQ(echo.advance(line - 50), 50);
    EXPECT_EQ(echo.delayDistance(), line - 60);
}

// Fills both lines of the buffers and of the plain model with the same noise
// through a long tap.
void fillLines(EchoBuffers& echo, ReferenceLines& plain, std::mt19937& random) {
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<std::size_t>(echo.lineLength));
    for (float& x : samples) x = noise(random);
    // The noise is one line long, shorter than the ring, so in new buffers it starts at index 0
    // and does not wrap. A pan off centre leaves different contents in the two lines, so
    // exchanging them would show.
    captureSamples(echo, samples);
    plain.capture(samples.data(), echo.lineLength);
    addTap(echo, 0, echo.lineLength, 0, 0.3f, 0.7f);
    plain.renderTap(0, echo.lineLength, 0, 0.3f, 0.7f);
}

TEST(EchoBuffersEcho, MixOutMatchesThePlainModelForEveryLayout) {
    std::mt19937 random(7);
    EchoBuffers echo(44100.0f);
    ReferenceLines plain(44100.0f);
    fillLines(echo, plain, random);
    ASSERT_TRUE(sameLines(echo, plain));
    const std::int32_t line = echo.lineLength;
    // The short distances make the block feed on itself: at distance 3, sample 3 reads the slot
    // that sample 0 has just written. At line - 40 the delayed position is 40 slots ahead, so from
    // sample 40 on the block reaches slots it has already read as delayed and cleared. Position
    // line - 100 splits a block of 512 into 100 and 412.
    const struct {
        const char* what;
        std::int32_t position, distance, n;
        bool sharedOutputs;
    } cases[] = {
        {"ordinary", 1000, 33075, 512, false},
        {"across the line end", line - 100, 1764, 512, false},
        {"delayed stretch crosses the end", 50, 1764, 512, false},
        {"distance shorter than the block", 500, 3, 300, false},
        {"distance zero", 700, 0, 128, false},
        {"distance one short of the line", 900, line - 1, 100, false},
        {"block longer than the headroom", 10, line - 40, 200, false},
        {"one output buffer for both", 1234, 500, 256, true},
        {"one output buffer, distance zero", 99, 0, 64, true},
    };
    for (const auto& c : cases) {
        // The table gives positions but advance takes a step, so the step is worked out from where
        // the model stands and may be negative: from line - 100 = 215990 to 50 it is -215940. This
        // must come before the model's position is overwritten.
        echo.advance(c.position - plain.linePosition);
        plain.linePosition = c.position;
        // The distance is measured back from the line position, so it is set after the move; set
        // before, it would change with the step.
        echo.setDelayDistance(c.distance);
        plain.setDelayDistance(c.distance);
        echo.setFeedback(0.3f);
        plain.feedback = 0.3f;
        std::vector<float> out(2 * static_cast<std::size_t>(c.n), 0.25f), plainOut = out;
        // The vector has room for two outputs of n samples. In the shared cases both pointers name
        // the first half, and the second half must keep its 0.25, which the comparison over 2 × n
        // samples checks as well.
        float* out2 = c.sharedOutputs ? out.data() : out.data() + c.n;
        float* plain2 = c.sharedOutputs ? plainOut.data() : plainOut.data() + c.n;
        plain.mixOut(plainOut.data(), plain2, c.n);
        echo.mixOut(out.data(), out2, c.n);
        EXPECT_TRUE(sameBits(out.data(), plainOut.data(), 2 * c.n)) << c.what;
        EXPECT_TRUE(sameLines(echo, plain)) << c.what;
        // The mix moves the delayed position by n and leaves the line position, so the distance
        // shrinks by the block: 33075 becomes 32563 after 512 samples.
        EXPECT_EQ(echo.delayDistance(), (plain.linePosition - plain.delayed + line) % line) << c.what;
    }
}

TEST(EchoBuffersTaps, BatchedStretchesEqualOneTapAfterAnother) {
    std::mt19937 random(11);
    EchoBuffers batched(44100.0f);
    ReferenceLines plain(44100.0f);
    const std::int32_t ring = batched.captureLength;
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<std::size_t>(ring));
    for (float& x : samples) x = noise(random);
    captureSamples(batched, samples);
    plain.capture(samples.data(), ring);
    batched.advance(batched.lineLength - 700);  // batches cross the end of the lines
    plain.advance(batched.lineLength - 700);
    // The fourth value lies just right of centre, so it has a scaled side with a factor slightly
    // below 1, where rounding differs least from a full tap. The ends and the centre are the
    // borders of the pan law.
    const float pans[] = {0.0f, 0.25f, 0.5f, 0.5000001f, 0.75f, 1.0f, 0.1234f, 0.9f};
    for (int trial = 0; trial < 200; ++trial) {
        const std::int32_t block = std::uniform_int_distribution<std::int32_t>(1, 1500)(random);
        const int count = std::uniform_int_distribution<int>(1, 100)(random);
        std::vector<TapStretch> stretches;
        for (int k = 0; k < count; ++k) {
            const auto offset = std::uniform_int_distribution<std::int32_t>(0, block - 1)(random);
            // The length runs from 0 to what is left of the block after the offset, so a stretch
            // may be empty but does not pass the end of its block.
            const auto length = std::uniform_int_distribution<std::int32_t>(0, block - offset)(random);
            // Sources near the end of the ring make stretches that wrap in it.
            const std::int32_t source = random() % 4 == 0
                                            ? ring - std::uniform_int_distribution<std::int32_t>(1, 900)(random)
                                            : std::uniform_int_distribution<std::int32_t>(0, ring - 1)(random);
            const float pan = pans[random() % 8];
            const float gain = random() % 10 == 0 ? 0.0f : noise(random);
            stretches.push_back(stretchOf(source, length, offset, pan, gain));
            plain.renderTap(source, length, offset, pan, gain);
        }
        batched.addStretches(stretches.data(), count);
        // Stops at the first difference, because the lines are not cleared between trials and one
        // wrong slot would make later trials fail too.
        ASSERT_TRUE(sameLines(batched, plain)) << trial;
        // Moves on after one trial in three, so several batches pile up on the same slots. That
        // tests adding to lines that already hold sums, not just to silence.
        if (trial % 3 == 0) {
            batched.advance(block);
            plain.advance(block);
        }
    }
}

// Blocks in which every tap plays the same stretch take a shorter way through
// addStretches; it must give way to the full layout wherever one entry differs
// or a stretch reaches the end of the ring or of the lines.
TEST(EchoBuffersTaps, SharedStretchesEqualOneTapAfterAnother) {
    const struct {
        const char* what;
        std::int32_t lineStart;  // line position, from the end of the lines
        std::int32_t oddSource;  // source of the middle entry, from the end of the ring (0 = like the rest)
        std::int32_t oddCount;   // count of the last entry (0 = like the rest)
        std::int32_t oddOffset;  // offset of the first entry (-1 = like the rest)
    } cases[] = {
        {"all alike", 5000, 0, 0, -1},
        {"one source crosses the end of the ring", 5000, 100, 0, -1},
        {"one source ends exactly at the end of the ring", 5000, 512, 0, -1},
        {"the stretch crosses the end of the lines", 300, 0, 0, -1},
        {"the stretch ends exactly at the end of the lines", 512, 0, 0, -1},
        {"the last entry is shorter", 5000, 0, 200, -1},
        {"the first entry starts later", 5000, 0, 0, 40},
    };
    constexpr std::int32_t kCount = 512;
    const float pans[] = {0.0f, 0.2f, 0.5f, 0.5f, 0.8f, 1.0f, 0.3f};
    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const auto& c : cases) {
        EchoBuffers batched(44100.0f);
        ReferenceLines plain(44100.0f);
        const std::int32_t ring = batched.captureLength;
        std::vector<float> samples(static_cast<std::size_t>(ring));
        for (float& x : samples) x = noise(random);
        captureSamples(batched, samples);
        plain.capture(samples.data(), ring);
        batched.advance(batched.lineLength - c.lineStart);
        plain.advance(batched.lineLength - c.lineStart);
        std::vector<TapStretch> stretches;
        // By default the seven taps read 512 samples each from 0, 1000, up to 6000. A case changes
        // one entry: a source 100 before the ring end wraps after 100 samples, while 512 before it
        // just fits. An offset of 40 shortens the count to 472, so the stretch still ends with the
        // block.
        for (int k = 0; k < 7; ++k) {
            std::int32_t source = 1000 * k, count = kCount, offset = 0;
            if (k == 3 && c.oddSource != 0) source = ring - c.oddSource;
            if (k == 6 && c.oddCount != 0) count = c.oddCount;
            if (k == 0 && c.oddOffset >= 0) {
                offset = c.oddOffset;
                count = kCount - c.oddOffset;
            }
            // Gains run from 0.1 to 0.7 and differ for each tap, so a gain paired with the wrong
            // source or pan changes the sums.
            const float gain = 0.1f * static_cast<float>(k + 1);
            stretches.push_back(stretchOf(source, count, offset, pans[k], gain));
            plain.renderTap(source, count, offset, pans[k], gain);
        }
        batched.addStretches(stretches.data(), static_cast<int>(stretches.size()));
        EXPECT_TRUE(sameLines(batched, plain)) << c.what;
    }
}

// The one-pass block and addStretches then mixOut against the plain model,
// where the one pass applies and at each condition that sends it back to the
// two passes.
TEST(EchoBuffersTaps, TapsAndMixTogetherEqualTapsThenMix) {
    // Several rows sit right at a limit. At distance 512 the delayed slots end just before the
    // block, and at 216090 - 512 they start just after it, at 9512. A distance of 300 makes them
    // overlap the block. Starting 400 before the line end, a block of 512 wraps after 400 samples,
    // and position 600 with distance 1000 makes the delayed slots wrap likewise.
    const struct {
        const char* what;
        std::int32_t at;         // line position; below 0, from the end of the lines
        std::int32_t distance;   // delay distance
        std::int32_t lateStart;  // offset of the last tap (0 = the whole block)
        bool sharedOutputs;
    } cases[] = {
        {"the usual block", 9000, 3000, 0, false},
        {"the delay shorter than the block", 9000, 300, 0, false},
        {"no delay", 9000, 0, 0, false},
        {"the delay as long as the block", 9000, 512, 0, false},
        {"the delay as long as the lines less the block", 9000, 216090 - 512, 0, false},
        {"the block reaches the end of the lines", -400, 3000, 0, false},
        {"the delayed slots reach the end of the lines", 600, 1000, 0, false},
        {"one tap starts within the block", 9000, 3000, 100, false},
        {"both outputs in one buffer", 9000, 3000, 0, true},
    };
    constexpr std::int32_t n = 512;
    const float pans[] = {0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
    std::mt19937 random(19);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const auto& c : cases) {
        EchoBuffers together(44100.0f), apart(44100.0f);
        ReferenceLines plain(44100.0f);
        const std::int32_t line = together.lineLength;
        const std::int32_t at = c.at >= 0 ? c.at : line + c.at;
        std::vector<float> samples(20000);
        for (float& x : samples) x = noise(random);
        for (EchoBuffers* echo : {&together, &apart}) {
            captureSamples(*echo, samples);
            // Advance leaves the delayed position where it is, so the distance must be set after
            // it; the other order would add the move to the distance.
            echo->advance(at);
            echo->setFeedback(0.45f);
            echo->setDelayDistance(c.distance);
        }
        plain.capture(samples.data(), 20000);
        plain.advance(at);
        plain.feedback = 0.45f;
        plain.setDelayDistance(c.distance);
        // Earlier echoes around the block and the delayed slots, laid down alike.
        for (EchoBuffers* echo : {&together, &apart}) {
            // Negative offsets write behind the line position. This tap covers 2000 slots before
            // the block and 1000 from its start; the next covers 1000 before the delayed slots and
            // 2000 from their start. For the longest distance its offset, -216578, goes back more
            // than a whole line and still has to be reduced into it.
            addTap(*echo, 100, 3000, -2000, 0.3f, 0.9f);
            addTap(*echo, 4000, 3000, -c.distance - 1000, 0.7f, 0.8f);
        }
        plain.renderTap(100, 3000, -2000, 0.3f, 0.9f);
        plain.renderTap(4000, 3000, -c.distance - 1000, 0.7f, 0.8f);
        std::vector<TapStretch> stretches;
        for (int k = 0; k < 5; ++k) {
            const std::int32_t offset = k == 4 ? c.lateStart : 0;
            const float gain = 0.2f * static_cast<float>(k + 1);
            stretches.push_back(stretchOf(1000 * k, n - offset, offset, pans[k], gain));
            plain.renderTap(1000 * k, n - offset, offset, pans[k], gain);
        }
        // The two buffers each get a list of their own, so nothing one call does to its entries
        // can reach the other.
        std::vector<TapStretch> copy = stretches;
        std::vector<float> outTogether(2 * n), outApart(2 * n), outPlain(2 * n);
        // All three outputs start from the same noise rather than zeros, so a path that overwrites
        // the outputs or adds to them in another order gives different bits.
        for (std::size_t i = 0; i < outTogether.size(); ++i) {
            outTogether[i] = outApart[i] = outPlain[i] = noise(random);
        }
        float* second1 = c.sharedOutputs ? outTogether.data() : outTogether.data() + n;
        float* second2 = c.sharedOutputs ? outApart.data() : outApart.data() + n;
        float* second3 = c.sharedOutputs ? outPlain.data() : outPlain.data() + n;
        together.addStretchesAndMix(stretches.data(), 5, outTogether.data(), second1, n);
        apart.addStretches(copy.data(), 5);
        apart.mixOut(outApart.data(), second2, n);
        plain.mixOut(outPlain.data(), second3, n);
        // The model's delayed position has moved on by the block while the line position is still
        // at. A distance of 3000 therefore reads 2488 afterwards, and one of 0 reads line - 512.
        const std::int32_t plainDistance = (at - plain.delayed + line) % line;
        for (const EchoBuffers* echo : {&together, &apart}) {
            const char* path = echo == &together ? "one pass: " : "two passes: ";
            const std::vector<float>& out = echo == &together ? outTogether : outApart;
            EXPECT_TRUE(sameBits(out.data(), outPlain.data(), 2 * n)) << path << c.what;
            EXPECT_TRUE(sameLines(*echo, plain)) << path << c.what;
            EXPECT_EQ(echo->delayDistance(), plainDistance) << path << c.what;
        }
    }
}

TEST(EchoBuffersClearing, ClearsTouchOnlyContents) {
    EchoBuffers echo(44100.0f);
    captureSamples(echo, {1.0f, 1.0f});
    // Arms a second capture and delivers nothing, so there is a pending count to preserve. Arming
    // does not move the write position, which stays at 2 after the two samples above.
    echo.startCapture(10);
    addTap(echo, 0, 2, 0, 0.5f, 1.0f);
    echo.clearLines();
    echo.clearCapture();
    EXPECT_EQ(echo.lineOne()[0], 0.0f);
    EXPECT_EQ(echo.lineTwo()[1], 0.0f);
    EXPECT_EQ(echo.captureRing()[0], 0.0f);
    EXPECT_EQ(echo.captureWritePosition(), 2);
    EXPECT_EQ(echo.captureRemaining(), 10);
}

TEST(EchoBuffersAllocation, EachFailedBufferStopsConstruction) {
    for (long failing = 1; failing <= 3; ++failing) {
        // The flag is shared between tests and constructions, so it is reset before each attempt;
        // otherwise the first failure would make the next two checks pass by themselves.
        constructionFailed = 0;
        allocation::failAllocationAt(failing);
        {
            EchoBuffers echo(44100.0f);
            EXPECT_EQ(constructionFailed, 1) << failing;
            EXPECT_FALSE(echo.complete());
            // The buffers are allocated in the order ring, line one, line two, so failure number 2
            // leaves the ring in place and both lines null. The two clears below must cope with
            // such a half-built object.
            EXPECT_EQ(echo.captureRing() != nullptr, failing > 1);
            EXPECT_EQ(echo.lineOne() != nullptr, failing > 2);
            EXPECT_EQ(echo.lineTwo(), nullptr);
            echo.clearLines();
            echo.clearCapture();
        }
        // Read after the inner scope, so the destructor has run on the partly built object as
        // well. The count equals the failing number if nothing more was tried after the failure.
        EXPECT_EQ(allocation::attemptCount(), failing) << "construction stops at the failure";
    }
    // An argument of 0 turns the forced failure off. Without this the setting from the loop would
    // stay behind for whatever allocates next.
    allocation::failAllocationAt(0);
    constructionFailed = 0;
    EchoBuffers echo(44100.0f);
    EXPECT_EQ(constructionFailed, 0);
    EXPECT_TRUE(echo.complete());
}

}  // namespace

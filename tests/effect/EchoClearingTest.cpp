// What clears the echo and what does not: a host re-sending the tempo or the
// step length it read leaves the echo sounding; a change of the echo's timing,
// a program change and a suspend clear it, and then leave nothing of the old
// echo: the effect sounds as a fresh one with the same settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/Entry.h"
#include "parameters/Parameters.h"
#include "tests/support/EffectHarness.h"

namespace {

constexpr int kBlock = 512;

// Quiet noise (far below the arm level at any sensitivity used here) with a
// hit of 0.8 over one block at each of `hits` (in blocks).
std::vector<float> noiseWithHits(std::size_t blocks, const std::vector<std::size_t>& hits, std::uint32_t seed) {
    std::vector<float> input(blocks * kBlock);
    std::uint32_t state = seed;
    for (float& x : input) {
        state = state * 1664525u + 1013904223u;
        x = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.004f;
    }
    for (std::size_t hit : hits)
        for (std::size_t i = 0; i < kBlock; ++i) input[hit * kBlock + i] = 0.8f;
    return input;
}

double energy(const EffectHarness::Output& out, std::size_t from = 0) {
    double sum = 0.0;
    for (std::size_t i = from; i < out.left.size(); ++i)
        sum += static_cast<double>(out.left[i]) * out.left[i] + static_cast<double>(out.right[i]) * out.right[i];
    return sum;
}

// A pattern with an echo that rings: four steps, feedback, a capture of 2.4 s.
void ringingPattern(EffectHarness& fx) {
    for (int step : {1, 4, 6, 11}) fx.set(kParamStepOn + step, 1.0f);
    fx.set(kParamStepPan + 2 * 4, 0.2f);
    fx.set(kParamFeedback, 0.6f);
    fx.set(kParamSampleTime, 0.3f);
}

// Drums (a hit every 0.75 s) in blocks, with `write` called before every block.
EffectHarness::Output renderWithWrites(const std::function<void(EffectHarness&, std::size_t)>& write) {
    EffectHarness fx(pulsetrailMain);
    ringingPattern(fx);
    std::vector<std::size_t> hits;
    for (std::size_t b = 5; b < 1700; b += 65) hits.push_back(b);
    const std::vector<float> input = noiseWithHits(1720, hits, 1);
    EffectHarness::Output out;
    std::vector<float> block(kBlock);
    for (std::size_t b = 0; b * kBlock < input.size(); ++b) {
        write(fx, b);
        block.assign(input.begin() + static_cast<std::ptrdiff_t>(b * kBlock),
                     input.begin() + static_cast<std::ptrdiff_t>((b + 1) * kBlock));
        const EffectHarness::Output piece = fx.process(block, kBlock);
        out.left.insert(out.left.end(), piece.left.begin(), piece.left.end());
        out.right.insert(out.right.end(), piece.right.begin(), piece.right.end());
    }
    return out;
}

// The tempo (50 and 54) and the step length (56), re-sent as they are or
// written with values that keep the tempo and the step's delay in samples,
// clear nothing: the render equals one without any writes, sample for sample.
// A write that changes the timing clears as before (54 never clears).
TEST(EchoClearing, RewritingTheTimingKeepsTheEchoAndChangingItClears) {
    const EffectHarness::Output untouched = renderWithWrites([](EffectHarness&, std::size_t) {});
    const double full = energy(untouched);
    ASSERT_GT(full, 0.0);
    constexpr std::size_t kChangeAt = 700;  // blocks: amid a ringing echo, between two hits
    const std::size_t changeSample = kChangeAt * kBlock;
    struct Case {
        const char* what;
        std::int32_t index;
        float value;
        bool everyBlock;  // else once, before block kChangeAt
        bool clears;
    };
    const Case cases[] = {
        {"50 re-sent every block", kParamTempoNorm, 0.35f, true, false},
        {"50 at another value of the same tempo", kParamTempoNorm, 0.35024f, true, false},
        {"54 re-sent every block", kParamTempo, 120.0f, true, false},
        {"56 re-sent every block", kParamStepLength, 0.82558f, true, false},
        {"56 at another value of the same step length", kParamStepLength, 0.8299f, true, false},
        {"50 to another tempo", kParamTempoNorm, 0.5f, false, true},
        {"54 to another tempo", kParamTempo, 150.0f, false, false},
        {"56 to another step length", kParamStepLength, 0.3f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EffectHarness::Output out = renderWithWrites([&](EffectHarness& fx, std::size_t block) {
            if (c.everyBlock || block == kChangeAt) fx.set(c.index, c.value);
        });
        if (c.everyBlock) {
            EXPECT_EQ(out.left, untouched.left);
            EXPECT_EQ(out.right, untouched.right);
            EXPECT_EQ(energy(out), full);
            continue;
        }
        // Up to the write both are the same; a clear silences the samples
        // that follow until the next hit (block 720) sounds.
        ASSERT_EQ(std::vector<float>(out.left.begin(), out.left.begin() + static_cast<std::ptrdiff_t>(changeSample)),
                  std::vector<float>(untouched.left.begin(),
                                     untouched.left.begin() + static_cast<std::ptrdiff_t>(changeSample)));
        double afterWrite = 0.0;
        for (std::size_t i = changeSample; i < 720 * kBlock; ++i) afterWrite += std::fabs(out.left[i]);
        if (c.clears) {
            EXPECT_EQ(afterWrite, 0.0) << "the echo went on after a change of its timing";
        } else {
            EXPECT_GT(afterWrite, 0.0) << "a tempo written through 54 cleared the echo";
        }
    }
}

// After each kind of clear the effect sounds, sample for sample, as a fresh
// instance given the same settings and the same later input: no capture goes
// on filling the ring and no tap booked before it plays.
TEST(EchoClearing, AfterEachKindOfClearTheEffectSoundsAsAFreshOne) {
    // Program 2 holds other steps, another tempo and another step length.
    auto otherProgram = [](EffectHarness& fx) {
        for (int step : {2, 3, 9}) fx.set(kParamStepOn + step, 1.0f);
        fx.set(kParamFeedback, 0.4f);
        fx.set(kParamSampleTime, 0.5f);
        fx.set(kParamTempo, 97.0f);
        fx.set(kParamStepLength, 0.4f);
    };
    // Program 3: other steps, the timing of program 0.
    auto sameTimingProgram = [](EffectHarness& fx) {
        for (int step : {5, 7}) fx.set(kParamStepOn + step, 1.0f);
        fx.set(kParamSampleTime, 0.6f);
    };
    struct Kind {
        const char* what;
        std::function<void(EffectHarness&)> clear;
        // The fresh instance's settings: those the first has after its clear.
        std::function<void(EffectHarness&)> settings;
    };
    const Kind kinds[] = {
        {"suspend and resume", [](EffectHarness& fx) {
             fx.request(effMainsChanged, 0, 0);
             fx.request(effMainsChanged, 0, 1);
         },
         ringingPattern},
        {"the same program again", [](EffectHarness& fx) { fx.request(effSetProgram, 0, 0); }, ringingPattern},
        {"another program", [](EffectHarness& fx) { fx.request(effSetProgram, 0, 2); },
         [&](EffectHarness& fx) {
             fx.request(effSetProgram, 0, 2);
             otherProgram(fx);
         }},
        {"another program of the same timing", [](EffectHarness& fx) { fx.request(effSetProgram, 0, 3); },
         [&](EffectHarness& fx) {
             fx.request(effSetProgram, 0, 3);
             sameTimingProgram(fx);
         }},
        {"a new tempo through 50", [](EffectHarness& fx) { fx.set(kParamTempoNorm, 0.2f); },
         [](EffectHarness& fx) {
             ringingPattern(fx);
             fx.set(kParamTempoNorm, 0.2f);
         }},
        {"a new step length through 56", [](EffectHarness& fx) { fx.set(kParamStepLength, 0.1f); },
         [](EffectHarness& fx) {
             ringingPattern(fx);
             fx.set(kParamStepLength, 0.1f);
         }},
    };
    // One click, then quiet noise, as the effect hears it before the clear
    // (the capture still runs and taps are booked and playing); after it,
    // quiet noise with a hit two seconds on.
    const std::vector<float> before = noiseWithHits(130, {5}, 2);
    const std::vector<float> after = noiseWithHits(700, {170}, 3);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        EffectHarness cleared(pulsetrailMain);
        for (int program : {2, 3}) {
            cleared.request(effSetProgram, 0, program);
            (program == 2 ? otherProgram : sameTimingProgram)(cleared);
        }
        cleared.request(effSetProgram, 0, 0);
        ringingPattern(cleared);
        const EffectHarness::Output sounding = cleared.process(before, kBlock);
        ASSERT_GT(energy(sounding, 6 * kBlock), 0.0) << "no echo before the clear";
        kind.clear(cleared);

        EffectHarness fresh(pulsetrailMain);
        kind.settings(fresh);
        for (std::int32_t index = 0; index < kParameterCount; ++index)
            ASSERT_EQ(cleared.get(index), fresh.get(index)) << "parameter " << index;
        const EffectHarness::Output a = cleared.process(after, kBlock);
        const EffectHarness::Output f = fresh.process(after, kBlock);
        ASSERT_GT(energy(f), 0.0) << "the later hit made no echo to compare";
        EXPECT_EQ(a.left, f.left);
        EXPECT_EQ(a.right, f.right);
        EXPECT_EQ(energy(a, 0), energy(f, 0));
    }
}

}  // namespace

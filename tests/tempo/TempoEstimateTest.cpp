// The tempo measured on drum loops of known tempo: every groove at tempi
// from 60 to 200 BPM, at 44.1, 48 and 96 kHz, with synthesised kits and (where
// LMMS's samples are installed) recorded ones, comes out within 0.2 BPM of
// its tempo, in the octave the groove plays (for grooves heard in either
// octave, that or the alternative); sounds without a repeating pattern of
// onsets give none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/DrumGrooves.h"
#include "tools/OnsetEnvelope.h"
#include "tools/TempoEstimate.h"

namespace {

std::optional<TempoEstimate> estimateOf(const grooves::Loop& loop) {
    grooves::LoopSource source(loop);
    return estimateTempo(onsetEnvelopeOf(source));
}

std::optional<TempoEstimate> estimateOf(std::vector<float> mono, int rate) {
    return estimateOf(grooves::Loop{rate, 1, std::move(mono)});
}

struct GrooveCase {
    const grooves::Groove* groove;
    std::vector<double> tempi;
};

TEST(TempoEstimate, LoopsAtKnownTempiAreFoundWithinTwoTenthsOfABpm) {
    // Every groove at every tempo and rate, each with one of the kits in turn.
    const std::vector<GrooveCase> cases = {
        {&grooves::kFourOnTheFloor, {60, 85, 120, 128, 150, 174, 200}},
        {&grooves::kRock, {60, 70, 90, 120, 140, 174, 200}},
        {&grooves::kBoomBap, {70, 85, 90, 95, 100, 120}},
        {&grooves::kShuffle, {60, 90, 120, 150, 180}},
        {&grooves::kTwoStep, {90, 120, 160, 174, 200}},
        // Heard in either octave: the tempo is the estimate, its alternative,
        // or (the half-time feel) half the tempo.
        {&grooves::kHalfTime, {70, 87, 120, 140, 174, 200}},
        {&grooves::kSparse, {70, 100, 120, 150, 200}},
    };
    int turn = 0;
    for (int rate : {44100, 48000, 96000}) {
        const std::vector<grooves::Kit> kits = grooves::kitsAt(rate);
        for (const GrooveCase& groove : cases) {
            for (double bpm : groove.tempi) {
                const grooves::Kit& kit = kits[static_cast<std::size_t>(turn++) % kits.size()];
                grooves::LoopRecipe recipe;
                recipe.bpm = bpm;
                recipe.sampleRate = rate;
                recipe.seconds = 12.0;
                recipe.channels = turn % 2 + 1;
                recipe.leadInSeconds = turn % 3 == 0 ? 0.0 : 0.25;
                recipe.seed = static_cast<unsigned>(turn);
                SCOPED_TRACE(std::string(groove.groove->name) + " at " + std::to_string(bpm) + " BPM, " +
                             std::to_string(rate) + " Hz, " + kit.name);
                std::optional<TempoEstimate> estimate = estimateOf(grooves::makeLoop(*groove.groove, kit, recipe));
                ASSERT_TRUE(estimate.has_value());
                // The tool gives the tempo in the plug-in's tenths.
                double shown = std::round(estimate->bpm * 10.0) / 10.0;
                EXPECT_TRUE(grooves::tempoIsRight(*groove.groove, bpm, shown, estimate->alternative))
                    << shown << " (or " << estimate->alternative << ")";
                EXPECT_NEAR(estimate->alternative / estimate->bpm, estimate->bpm > estimate->alternative ? 0.5 : 2.0,
                            1e-9);
                EXPECT_GE(estimate->beatsWithOnset, estimate->beats * 9 / 10);
            }
        }
    }
}

TEST(TempoEstimate, TheSameLoopGivesTheSameTempoAtEveryRate) {
    for (const grooves::Groove* groove : {&grooves::kRock, &grooves::kShuffle}) {
        std::vector<double> found;
        for (int rate : {22050, 44100, 48000, 88200, 96000, 192000}) {
            grooves::LoopRecipe recipe;
            recipe.bpm = 97.3;
            recipe.sampleRate = rate;
            std::optional<TempoEstimate> estimate =
                estimateOf(grooves::makeLoop(*groove, grooves::synthesisedKit(1, rate), recipe));
            ASSERT_TRUE(estimate.has_value()) << rate;
            found.push_back(estimate->bpm);
        }
        for (double bpm : found) EXPECT_NEAR(bpm, 97.3, 0.05) << groove->name;
    }
}

TEST(TempoEstimate, ShortLongQuietAndLoudLoopsAreMeasuredAlike) {
    struct Case {
        double seconds;
        double level;
        double bpm;
    };
    const grooves::Kit kit = grooves::synthesisedKit(0, 44100);
    // Two bars at 120 BPM, a quiet 30 s, a loud minute, three minutes at 174.
    for (const Case& c :
         {Case{4.0, 0.5, 120.0}, Case{30.0, 0.003, 133.0}, Case{60.0, 1.0, 88.0}, Case{180.0, 0.7, 174.0}}) {
        grooves::LoopRecipe recipe;
        recipe.bpm = c.bpm;
        recipe.seconds = c.seconds;
        recipe.level = c.level;
        std::optional<TempoEstimate> estimate = estimateOf(grooves::makeLoop(grooves::kRock, kit, recipe));
        ASSERT_TRUE(estimate.has_value()) << c.seconds;
        EXPECT_NEAR(estimate->bpm, c.bpm, c.seconds > 10.0 ? 0.02 : 0.1) << c.seconds << " s";
        EXPECT_NE(estimate->confidence, TempoConfidence::kLow) << c.seconds;
    }
}

TEST(TempoEstimate, SoundsWithoutARepeatingPatternHaveNoTempo) {
    const int rate = 44100;
    const grooves::Kit kit = grooves::synthesisedKit(2, rate);
    std::vector<float> silence(static_cast<std::size_t>(10 * rate), 0.0f);
    EXPECT_FALSE(estimateOf(silence, rate).has_value()) << "silence";
    std::vector<float> click = silence;
    click[static_cast<std::size_t>(rate)] = 0.9f;
    EXPECT_FALSE(estimateOf(click, rate).has_value()) << "one click";
    unsigned state = 1;
    auto uniform = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    std::vector<float> noise = silence;
    for (float& sample : noise) sample = static_cast<float>(0.6 * (uniform() - 0.5));
    EXPECT_FALSE(estimateOf(noise, rate).has_value()) << "white noise";
    // Drum hits at random times, 50 to 650 ms apart.
    for (int take = 0; take < 4; ++take) {
        std::vector<float> hits(static_cast<std::size_t>(12 * rate), 0.0f);
        for (double at = 0.1 + uniform(); at < 11.5; at += 0.05 + 0.6 * uniform()) {
            double pick = uniform();
            const std::vector<float>& hit = pick < 0.33 ? kit.kick : pick < 0.67 ? kit.snare : kit.hat;
            std::size_t start = static_cast<std::size_t>(at * rate);
            for (std::size_t i = 0; i < hit.size() && start + i < hits.size(); ++i) hits[start + i] += 0.3f * hit[i];
        }
        EXPECT_FALSE(estimateOf(hits, rate).has_value()) << "random hits, take " << take;
    }
}

}  // namespace

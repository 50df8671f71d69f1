// Onset detection: thresholds, the warm-up, firing and release.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/OnsetDetector.h"

namespace {

std::vector<float> constant(int n, float value) { return std::vector<float>(static_cast<std::size_t>(n), value); }

std::int16_t judge(OnsetDetector& detector, const std::vector<float>& block) {
    return detector.detect(block.data(), static_cast<std::int32_t>(block.size()));
}

// Takes a fresh detector past its warm-up, with the given sensitivity.
void arm(OnsetDetector& detector, float sensitivity) {
    detector.setSensitivity(sensitivity);
    const std::vector<float> silence = constant(64, 0.0f);
    for (int i = 0; i < OnsetDetector::kWarmUpBlocks; ++i) judge(detector, silence);
}

TEST(OnsetDetectorThresholds, SensitivitySetsTheArmThreshold) {
    const struct {
        float sensitivity;
        float arm;
    } cases[] = {{0.0f, 28.0f}, {1.0f, 428.0f}, {0.5f, 228.0f}, {0.02f, 36.0f}, {2.0f, 828.0f}, {-1.0f, -372.0f}};
    for (const auto& c : cases) {
        OnsetDetector detector;
        detector.setSensitivity(c.sensitivity);
        EXPECT_EQ(detector.armThreshold(), c.arm) << c.sensitivity;
        EXPECT_EQ(detector.releaseThreshold(), 28.0f);
    }
    OnsetDetector fresh;
    EXPECT_EQ(fresh.armThreshold(), 0.0001f);
}

TEST(OnsetDetectorStates, FirstFiveBlocksNeverFireThenTheSixthDoes) {
    OnsetDetector detector;
    detector.setSensitivity(0.0f);
    const std::vector<float> loud = constant(512, 1.0f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(judge(detector, loud), 0) << i;
    EXPECT_EQ(detector.warmUpCount(), 5);
    EXPECT_EQ(judge(detector, loud), 1);
    EXPECT_EQ(detector.triggered(), 1);
}

TEST(OnsetDetectorStates, ArmThresholdIsReachedExactly) {
    const struct {
        float sensitivity;
        int n;
        float value;
        std::int16_t fires;
    } cases[] = {
        {0.0f, 512, 0.0546875f, 1},                                // level exactly 28
        {0.0f, 512, 0.0546f, 0},    {0.5f, 1024, 0.22265625f, 1},  // level 228
        {0.5f, 1024, 0.2226f, 0},   {0.5f, 256, 0.890625f, 1},    {0.5f, 256, 0.89f, 0},
    };
    for (const auto& c : cases) {
        OnsetDetector detector;
        arm(detector, c.sensitivity);
        EXPECT_EQ(judge(detector, constant(c.n, c.value)), c.fires) << c.n << " x " << c.value;
    }
}

TEST(OnsetDetectorStates, ReleaseNeedsALevelBelow28AndThenFiveJudgements) {
    OnsetDetector detector;
    arm(detector, 0.0f);
    const std::vector<float> loud = constant(512, 1.0f);
    ASSERT_EQ(judge(detector, loud), 1);
    EXPECT_EQ(judge(detector, loud), 0);
    EXPECT_EQ(judge(detector, constant(512, 0.0546875f)), 0);  // exactly 28 holds
    EXPECT_EQ(detector.triggered(), 1);
    EXPECT_EQ(judge(detector, constant(512, 0.0546f)), 0);  // releases
    EXPECT_EQ(detector.triggered(), 0);
    EXPECT_EQ(detector.warmUpCount(), 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(judge(detector, loud), 0) << "warm-up " << i;
    EXPECT_EQ(judge(detector, loud), 1);
}

TEST(OnsetDetectorStates, AnEmptyBlockIsAJudgementOfLevelZero) {
    OnsetDetector warming;
    EXPECT_EQ(warming.detect(nullptr, 0), 0);
    EXPECT_EQ(warming.warmUpCount(), 1);
    OnsetDetector detector;
    arm(detector, -1.0f);  // an arm threshold below zero: even silence fires
    EXPECT_EQ(detector.detect(nullptr, 0), 1);
    EXPECT_EQ(detector.detect(nullptr, 0), 0);  // level 0 releases
    EXPECT_EQ(detector.triggered(), 0);
    EXPECT_EQ(detector.detect(nullptr, -5), 0);
    EXPECT_EQ(detector.warmUpCount(), 1);
}

TEST(OnsetDetectorLevel, TheLevelIsARunningSingleFloatSum) {
    // 2^24 absorbs each following 1 in single precision: the running sum stays
    // at 16777216 while the exact sum is 16777220.
    const std::vector<float> block = {16777216.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    EXPECT_EQ(OnsetDetector::blockLevel(block.data(), 5), 16777216.0f);
    const struct {
        float sensitivity;  // arm threshold 28 + 400 x sensitivity
        float arm;
        std::int16_t fires;
    } cases[] = {
        {41942.0f, 16776828.0f, 1},
        {41942.9765625f, 16777218.0f, 0},  // between the running sum and the exact sum
        {41942.96875f, 16777216.0f, 1},    // exactly the running sum
    };
    for (const auto& c : cases) {
        OnsetDetector detector;
        arm(detector, c.sensitivity);
        ASSERT_EQ(detector.armThreshold(), c.arm);
        EXPECT_EQ(judge(detector, block), c.fires) << c.arm;
    }
}

// Blocks whose running sum lies within a few units of the threshold, where
// only the running sum itself can decide.
TEST(OnsetDetectorLevel, DecisionsAtTheThresholdFollowTheRunningSumExactly) {
    std::mt19937 random(17);
    int fired = 0, released = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = std::uniform_int_distribution<int>(1, 2048)(random);
        std::vector<float> block(static_cast<std::size_t>(n));
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (float& x : block) x = noise(random);
        // Scale the block so that its level lands next to 28.
        const float raw = OnsetDetector::blockLevel(block.data(), n);
        const float scale = 28.0f / raw * (1.0f + static_cast<float>(trial % 7 - 3) * 1e-7f);
        for (float& x : block) x *= scale;
        const float level = OnsetDetector::blockLevel(block.data(), n);

        OnsetDetector armed;
        arm(armed, 0.0f);  // arm threshold 28
        const std::int16_t fires = judge(armed, block);
        ASSERT_EQ(fires, level >= 28.0f ? 1 : 0) << trial << " level " << level;
        fired += fires;

        OnsetDetector held;
        arm(held, 0.0f);
        ASSERT_EQ(judge(held, constant(64, 1.0f)), 1);
        judge(held, block);
        ASSERT_EQ(held.triggered(), level < 28.0f ? 0 : 1) << trial << " level " << level;
        released += 1 - held.triggered();
    }
    // Both sides of the threshold were reached.
    EXPECT_GT(fired, 100);
    EXPECT_GT(released, 100);
}

TEST(OnsetDetectorLevel, NonFiniteSamplesCountAsSilence) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    OnsetDetector detector;
    arm(detector, 0.0f);
    std::vector<float> block = constant(512, 0.0546875f);
    block[10] = nan;
    EXPECT_EQ(judge(detector, block), 0);  // 511 samples: just below 28
    EXPECT_EQ(OnsetDetector::blockLevel(block.data(), 512), 28.0f - 0.0546875f);
    block[10] = 0.0546875f;
    block[20] = -inf;
    block[30] = inf;
    block.push_back(0.0546875f);
    block.push_back(0.0546875f);
    EXPECT_EQ(OnsetDetector::blockLevel(block.data(), 514), 28.0f);
    EXPECT_EQ(judge(detector, block), 1);
    // Held triggered by a loud block, released by one that is loud only in its bad samples.
    EXPECT_EQ(judge(detector, constant(512, 1.0f)), 0);
    EXPECT_EQ(judge(detector, {nan, inf, -inf, 1e-3f}), 0);
    EXPECT_EQ(detector.triggered(), 0);
}

// Input near and at the top of the float range: the level is the running float
// sum as ever (infinity once it overflows), formed without raising the overflow
// or invalid exception, for the lane estimate and the running sum alike.
TEST(OnsetDetectorLevel, HugeSamplesSaturateTheLevelWithoutRaisingAnException) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bound = 0x1p100f;  // the lanes' bound
    const struct {
        const char* what;
        std::vector<float> block;
    } cases[] = {
        {"a block of the largest float", constant(512, FLT_MAX)},
        {"the largest float and half its step: a tie, rounded up", {FLT_MAX, 0x1p103f}},
        {"the largest float and just under half its step", {FLT_MAX, 0x1.fffffep102f}},
        {"two halves of the largest float", {0x1.fffffep126f, 0x1.fffffep126f}},
        {"2^127 twice", {0x1p127f, -0x1p127f, 1.0f}},
        {"beyond the lanes' bound, no overflow", constant(100, bound * 2.0f)},
        {"at the lanes' bound", constant(64, bound)},
        {"just under the lanes' bound", constant(64, 0x1.fffffep99f)},
        {"huge, bad and small samples", {FLT_MAX, nan, -FLT_MAX, 1.0f, -0.0f, FLT_MIN / 4.0f, 3.0e38f}},
        {"overflow late in a long block",
         [] {
             std::vector<float> block = constant(4096, 1e35f);
             block.back() = FLT_MAX;
             return block;
         }()},
    };
    for (const auto& c : cases) {
        const auto n = static_cast<std::int32_t>(c.block.size());
        float expected = 0.0f;
        for (float x : c.block) expected += std::isfinite(x) ? std::fabs(x) : 0.0f;
        std::feclearexcept(FE_ALL_EXCEPT);
        const float level = OnsetDetector::blockLevel(c.block.data(), n);
        for (const float arm : {28.0f, 1e38f}) {
            OnsetDetector detector;
            detector.setSensitivity((arm - 28.0f) / 400.0f);
            for (int i = 0; i < OnsetDetector::kWarmUpBlocks; ++i) judge(detector, {});
            EXPECT_EQ(judge(detector, c.block), level >= detector.armThreshold() ? 1 : 0) << c.what;
        }
        EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0) << c.what;
        EXPECT_EQ(level, expected) << c.what;
    }
}

}  // namespace

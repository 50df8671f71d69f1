// Onset detection: thresholds, the warm-up, firing and release.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
        {0.0f, 512, 0.0546875f, 1},     // level exactly 28
        {0.0f, 512, 0.0546f, 0},
        {0.5f, 1024, 0.22265625f, 1},   // level 228
        {0.5f, 1024, 0.2226f, 0},
        {0.5f, 256, 0.890625f, 1},
        {0.5f, 256, 0.89f, 0},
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
    EXPECT_EQ(detector.level(), 0.0f);
    EXPECT_EQ(detector.detect(nullptr, 0), 0);  // level 0 releases
    EXPECT_EQ(detector.triggered(), 0);
    EXPECT_EQ(detector.detect(nullptr, -5), 0);
    EXPECT_EQ(detector.warmUpCount(), 1);
}

TEST(OnsetDetectorLevel, TheLevelIsARunningSingleFloatSum) {
    OnsetDetector detector;
    // 2^24 absorbs each following 1 in single precision; a wider sum would not.
    const std::vector<float> block = {16777216.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    judge(detector, block);
    EXPECT_EQ(detector.level(), 16777216.0f);
}

TEST(OnsetDetectorLevel, NonFiniteSamplesCountAsSilence) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    OnsetDetector detector;
    arm(detector, 0.0f);
    std::vector<float> block = constant(512, 0.0546875f);
    block[10] = nan;
    EXPECT_EQ(judge(detector, block), 0);  // 511 samples: just below 28
    EXPECT_EQ(detector.level(), 28.0f - 0.0546875f);
    block[10] = 0.0546875f;
    block[20] = -inf;
    block[30] = inf;
    block.push_back(0.0546875f);
    block.push_back(0.0546875f);
    EXPECT_EQ(judge(detector, block), 1);
    EXPECT_EQ(detector.level(), 28.0f);
    // Held triggered by a loud block, released by one that is loud only in its bad samples.
    EXPECT_EQ(judge(detector, constant(512, 1.0f)), 0);
    EXPECT_EQ(judge(detector, {nan, inf, -inf, 1e-3f}), 0);
    EXPECT_EQ(detector.triggered(), 0);
}

}  // namespace

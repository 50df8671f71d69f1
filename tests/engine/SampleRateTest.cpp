// The engine at the host's sample rate: the pattern's lengths, the buffers and
// the taps follow the rate, whether the engine was built at it or changed to it
// later; a rate it cannot follow, or buffers it cannot have, change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "engine/EchoBuffers.h"
#include "engine/PatternState.h"
#include "base/SampleRate.h"
#include "engine/TapScheduler.h"
#include "tests/engine/ReferenceEngine.h"

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
const float kUnusableRates[] = {0.0f,    -44100.0f, kNan,      kInfinity, -kInfinity, 7999.0f,
                                768001.f, 1e30f,    1e-40f,    -0.0f};
constexpr float kQuarterNote = 81.0f / 86.0f;  // selector 82: one quarter note

// At 120 BPM: a sixteenth is an eighth of a second, a bar two seconds; a
// capture at sample time 0 lasts 0.1 s, at sample time 1 eight seconds.
struct RateCase {
    float rate;
    float sixteenth;
    std::int32_t bar, quarter, shortestCapture, longestCapture, ring, line;
};
const RateCase kRateCases[] = {
    {22050.0f, 2756.25f, 44100, 11025, 2205, 176400, 178605, 108045},
    {32000.0f, 4000.0f, 64000, 16000, 3200, 256000, 259200, 156800},
    {44100.0f, 5512.5f, 88200, 22050, 4410, 352800, 357210, 216090},
    {48000.0f, 6000.0f, 96000, 24000, 4800, 384000, 388800, 235200},
    {88200.0f, 11025.0f, 176400, 44100, 8820, 705600, 714420, 432180},
    {96000.0f, 12000.0f, 192000, 48000, 9600, 768000, 777600, 470400},
    {192000.0f, 24000.0f, 384000, 96000, 19200, 1536000, 1555200, 940800},
};

void writeSettings(PatternState& pattern, float bpm, float sampleTime, float stepLength) {
    pattern.setTempoBpm(bpm);
    pattern.setSampleTime(sampleTime);
    pattern.setStepLength(stepLength);
}

TEST(SampleRatePattern, LengthsAtEveryRateOfTheTable) {
    for (const RateCase& c : kRateCases) {
        PatternState pattern(44100.0f);
        writeSettings(pattern, 120.0f, 0.0f, kQuarterNote);
        pattern.setSampleRate(c.rate);
        EXPECT_EQ(pattern.sampleRate(), c.rate);
        EXPECT_EQ(pattern.sixteenthLength(), c.sixteenth) << c.rate;
        EXPECT_EQ(pattern.barLength(), c.bar) << c.rate;
        EXPECT_EQ(pattern.stepLengthSamples(), c.quarter) << c.rate;
        EXPECT_EQ(pattern.sampleLength(), c.shortestCapture) << c.rate;
        pattern.setSampleTime(1.0f);
        EXPECT_EQ(pattern.sampleLength(), c.longestCapture) << c.rate;
    }
}

// A change of rate works the lengths out as a pattern built at that rate does
// from the same writes, and the settings read back as they were written.
TEST(SampleRatePattern, AChangedRateGivesWhatWritingAtThatRateGives) {
    const struct {
        float bpm, sampleTime, stepLength;
    } settings[] = {{50.0f, 1.0f, 23.0f / 86.0f}, {133.37f, 0.37f, 0.5f}, {250.0f, 0.0f, 1.0f}, {97.3f, 0.81f, 0.0f}};
    const float rates[] = {8000.0f, 11025.0f, 48000.0f, 176400.0f, 352800.0f, 768000.0f, 44100.0f};
    for (const auto& s : settings) {
        PatternState changed(44100.0f);
        writeSettings(changed, s.bpm, s.sampleTime, s.stepLength);
        const float bpm = changed.tempoBpm();
        const float normalized = changed.tempoNormalized();
        for (float rate : rates) {
            changed.setSampleRate(rate);
            PatternState built(rate);
            writeSettings(built, s.bpm, s.sampleTime, s.stepLength);
            EXPECT_EQ(changed.sixteenthLength(), built.sixteenthLength()) << rate << " " << s.bpm;
            EXPECT_EQ(changed.barLength(), built.barLength()) << rate << " " << s.bpm;
            EXPECT_EQ(changed.stepLengthSamples(), built.stepLengthSamples()) << rate << " " << s.bpm;
            EXPECT_EQ(changed.sampleLength(), built.sampleLength()) << rate << " " << s.bpm;
            EXPECT_EQ(changed.tempoBpm(), bpm);
            EXPECT_EQ(changed.tempoNormalized(), normalized);
            EXPECT_EQ(changed.sampleTime(), s.sampleTime);
            EXPECT_EQ(changed.stepLength(), s.stepLength);
        }
    }
}

TEST(SampleRateRange, FromEightTo768Kilohertz) {
    EXPECT_TRUE(usableSampleRate(8000.0f));
    EXPECT_TRUE(usableSampleRate(768000.0f));
    EXPECT_TRUE(usableSampleRate(44100.5f));
    for (float rate : kUnusableRates) EXPECT_FALSE(usableSampleRate(rate)) << rate;
}

// Captures a few samples and adds a tap, so that a buffer that was replaced
// or cleared shows.
void fillSomething(EchoBuffers& echo) {
    const std::vector<float> loud(300, 0.75f);
    echo.startCapture(1000);
    echo.capture(loud.data(), 300);
    TapStretch stretch{0, 300, 10, PanKind::bothFull, 0.5f, 1.0f};
    echo.addStretches(&stretch, 1);
    echo.setDelayDistance(1234);
    echo.setFeedback(0.3f);
    echo.advance(77);
}

TEST(SampleRateEchoBuffers, NewSilentBuffersOfTheNewLengths) {
    for (const RateCase& c : kRateCases) {
        EchoBuffers echo(44100.0f);
        fillSomething(echo);
        allocation::resetAttemptCount();
        ASSERT_TRUE(echo.changeSampleRate(c.rate));
        EXPECT_EQ(allocation::attemptCount(), 3);  // the ring and both lines
        ASSERT_TRUE(echo.complete());
        EXPECT_EQ(echo.captureLength, c.ring);
        EXPECT_EQ(echo.lineLength, c.line);
        EXPECT_EQ(echo.captureActive(), 0);
        EXPECT_EQ(echo.captureWritePosition(), 0);
        EXPECT_EQ(echo.advance(0), 0);
        EXPECT_EQ(echo.delayDistance(), c.line - 3000);  // as a new object's
        EXPECT_EQ(echo.feedback(), 0.3f);
        for (std::int32_t i = 0; i < echo.captureLength; ++i) ASSERT_EQ(echo.captureRing()[i], 0.0f) << i;
        for (std::int32_t i = 0; i < echo.lineLength; ++i) {
            ASSERT_EQ(echo.lineOne()[i], 0.0f) << i;
            ASSERT_EQ(echo.lineTwo()[i], 0.0f) << i;
        }
    }
}

TEST(SampleRateEchoBuffers, ABufferThatCannotBeHadLeavesEverythingAsItWas) {
    for (long failing = 1; failing <= 3; ++failing) {
        EchoBuffers echo(44100.0f);
        fillSomething(echo);
        const float* ring = echo.captureRing();
        const float* line1 = echo.lineOne();
        const std::vector<float> ringBefore(ring, ring + echo.captureLength);
        const std::vector<float> lineBefore(line1, line1 + echo.lineLength);
        constructionFailed = 0;
        allocation::failAllocationAt(failing);
        EXPECT_FALSE(echo.changeSampleRate(96000.0f)) << failing;
        EXPECT_EQ(allocation::attemptCount(), failing) << "stops at the failure";
        allocation::failAllocationAt(0);
        EXPECT_EQ(constructionFailed, 0) << "an instance that exists did not fail to be built";
        ASSERT_TRUE(echo.complete());
        EXPECT_EQ(echo.captureRing(), ring);
        EXPECT_EQ(echo.lineOne(), line1);
        EXPECT_EQ(echo.captureLength, 357210);
        EXPECT_EQ(echo.lineLength, 216090);
        EXPECT_EQ(std::memcmp(ring, ringBefore.data(), ringBefore.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(line1, lineBefore.data(), lineBefore.size() * sizeof(float)), 0);
        EXPECT_EQ(echo.captureWritePosition(), 300);
        EXPECT_EQ(echo.captureRemaining(), 700);
        EXPECT_EQ(echo.advance(0), 77);
        EXPECT_EQ(echo.delayDistance(), 1234 + 77);
        EXPECT_EQ(echo.feedback(), 0.3f);
    }
}

// A pattern and a scheduler at 120 BPM with a quarter-note echo, 0.1 s
// captures, sensitivity 0; a model of the same engine beside them.
struct RateEngine {
    explicit RateEngine(float builtAt) : pattern(builtAt), scheduler(&pattern, builtAt), reference(&pattern, builtAt) {
        writeSettings(pattern, 120.0f, 0.0f, kQuarterNote);
        pattern.setFeedback(0.5f);
        pattern.setSensitivity(0.0f);
        pattern.setShuffle(0.0f);
        for (int j = 0; j < 16; ++j) {
            pattern.setStepOn(j, 0.0f);
            pattern.setStepVolume(j, 1.0f);
            pattern.setStepPan(j, 0.5f);
        }
        pattern.setStepOn(0, 1.0f);
        pattern.setStepOn(1, 1.0f);
        scheduler.setDelayDistance(static_cast<float>(pattern.stepLengthSamples()));
        reference.setDelayDistance(static_cast<float>(pattern.stepLengthSamples()));
        scheduler.setFeedback(0.5f);
        reference.setFeedback(0.5f);
        scheduler.setSensitivity(0.0f);
        reference.setSensitivity(0.0f);
    }
    bool changeSampleRate(float rate) {
        if (!scheduler.changeSampleRate(rate)) return false;
        reference.changeSampleRate(rate);
        return true;
    }
    // One block through both; answers the engine's left output, and whether
    // both outputs of the two were the same bits.
    std::vector<float> block(const std::vector<float>& input, bool& same) {
        const auto n = static_cast<std::int32_t>(input.size());
        std::vector<float> left(input.size()), right(input.size()), plainLeft(input.size()), plainRight(input.size());
        scheduler.beginBlock(input.data(), left.data(), right.data(), n);
        scheduler.renderAndFinish();
        reference.process(input.data(), plainLeft.data(), plainRight.data(), n);
        same = std::memcmp(left.data(), plainLeft.data(), input.size() * sizeof(float)) == 0 &&
               std::memcmp(right.data(), plainRight.data(), input.size() * sizeof(float)) == 0;
        return left;
    }

    PatternState pattern;
    TapScheduler scheduler;
    ReferenceEngine reference;
};

// Five quiet blocks of 64 (the detector's warm-up), then a click of 64 samples
// at 0.5 that fires: the onset block starts at sample 320. Answers the left
// output, and whether the engine and its model gave the same bits.
constexpr std::int32_t kOnsetStart = 5 * 64;
std::vector<float> warmUpAndClick(RateEngine& engine, bool& allSame) {
    std::vector<float> left;
    allSame = true;
    for (int b = 0; b < 6; ++b) {
        bool same = false;
        const std::vector<float> out = engine.block(std::vector<float>(64, b == 5 ? 0.5f : 0.0f), same);
        left.insert(left.end(), out.begin(), out.end());
        allSame = allSame && same;
    }
    return left;
}

TEST(SampleRateScheduler, TapsLandOnTheSixteenthsOfTheRateAndEchoAfterItsStepLength) {
    for (const RateCase& c : kRateCases) {
        for (bool changed : {false, true}) {
            auto engine = std::make_unique<RateEngine>(changed ? 44100.0f : c.rate);
            if (changed) {
                ASSERT_TRUE(engine->changeSampleRate(c.rate)) << c.rate;
            }
            bool allSame = false;
            std::vector<float> left = warmUpAndClick(*engine, allSame);
            ASSERT_EQ(engine->scheduler.tapsInUse(), 2) << c.rate;
            const TapEvent* step1 = engine->scheduler.firstTap();  // booked from step 15 down
            const TapEvent* step0 = step1->next;
            EXPECT_EQ(step1->start - kOnsetStart, static_cast<std::int32_t>(c.sixteenth)) << c.rate;
            EXPECT_EQ(step0->start - kOnsetStart, c.bar) << c.rate;
            EXPECT_EQ(step1->remaining, c.shortestCapture) << c.rate;

            const std::size_t until = static_cast<std::size_t>(kOnsetStart + c.bar + 2 * c.quarter + 1000);
            while (left.size() < until) {
                bool same = false;
                const std::vector<float> out = engine->block(std::vector<float>(512, 0.0f), same);
                left.insert(left.end(), out.begin(), out.end());
                allSame = allSame && same;
            }
            EXPECT_TRUE(allSame) << c.rate << ": the engine and its model differ";
            // The click sounds a sixteenth after the onset block, then once per
            // quarter note at half the level before; step 0 a bar after it at
            // the feedback times its volume.
            const std::size_t first = static_cast<std::size_t>(kOnsetStart) + static_cast<std::size_t>(c.sixteenth);
            std::size_t sounding = 0;
            while (sounding < left.size() && left[sounding] == 0.0f) ++sounding;
            EXPECT_EQ(sounding, first) << c.rate << (changed ? ", changed" : ", built");
            EXPECT_EQ(left[first], 0.5f) << c.rate;
            EXPECT_EQ(left[first + static_cast<std::size_t>(c.quarter)], 0.25f) << c.rate;
            EXPECT_EQ(left[first + 2 * static_cast<std::size_t>(c.quarter)], 0.125f) << c.rate;
            EXPECT_EQ(left[static_cast<std::size_t>(kOnsetStart + c.bar)], 0.25f) << c.rate;
        }
    }
}

// A running engine with a tap playing, a capture running and an echo in the
// lines, against a twin that never had a rate announced to it.
TEST(SampleRateScheduler, UnusableRatesAndBuffersThatCannotBeHadChangeNothing) {
    RateEngine engine(44100.0f);
    RateEngine twin(44100.0f);
    engine.pattern.setSampleTime(0.1f);  // 0.89 s, still running when step 1 plays
    twin.pattern.setSampleTime(0.1f);
    bool same = false;
    warmUpAndClick(engine, same);
    warmUpAndClick(twin, same);
    for (int b = 0; b < 12; ++b) {
        engine.block(std::vector<float>(512, 0.0f), same);
        twin.block(std::vector<float>(512, 0.0f), same);
    }
    ASSERT_EQ(engine.scheduler.tapsInUse(), 2);
    ASSERT_NE(engine.scheduler.echoBuffers()->captureActive(), 0);

    for (float rate : kUnusableRates) EXPECT_FALSE(engine.scheduler.changeSampleRate(rate)) << rate;
    for (long failing = 1; failing <= 3; ++failing) {
        constructionFailed = 0;
        allocation::failAllocationAt(failing);
        EXPECT_FALSE(engine.scheduler.changeSampleRate(48000.0f)) << failing;
        allocation::failAllocationAt(0);
        EXPECT_EQ(constructionFailed, 0);
    }
    EXPECT_EQ(engine.pattern.sampleRate(), 44100.0f);
    EXPECT_EQ(engine.pattern.barLength(), 88200);
    EXPECT_EQ(engine.scheduler.tapsInUse(), 2);
    EXPECT_EQ(engine.scheduler.echoBuffers()->lineLength, 216090);
    // Both sound the same from here on, step 1, its echoes and step 0.
    for (int b = 0; b < 400; ++b) {
        std::vector<float> input(512, 0.0f);
        if (b == 300) std::fill(input.begin(), input.begin() + 64, 0.5f);  // a second onset
        const std::vector<float> one = engine.block(input, same);
        const std::vector<float> two = twin.block(input, same);
        ASSERT_EQ(std::memcmp(one.data(), two.data(), one.size() * sizeof(float)), 0) << "block " << b;
    }
}

TEST(SampleRateScheduler, AChangeDropsTheTapsAndTheCaptureAndKeepsTheSettings) {
    RateEngine engine(44100.0f);
    bool same = false;
    warmUpAndClick(engine, same);
    for (int b = 0; b < 12; ++b) engine.block(std::vector<float>(512, 0.0f), same);
    ASSERT_EQ(engine.scheduler.tapsInUse(), 2);
    const float arm = engine.scheduler.onsetDetector().armThreshold();

    ASSERT_TRUE(engine.changeSampleRate(48000.0f));
    EXPECT_EQ(engine.scheduler.tapsInUse(), 0);
    const EchoBuffers* echo = engine.scheduler.echoBuffers();
    EXPECT_EQ(echo->captureActive(), 0);
    EXPECT_EQ(echo->delayDistance(), 24000);  // a quarter note at 48 kHz, in force at once
    EXPECT_EQ(echo->feedback(), 0.5f);
    EXPECT_EQ(engine.scheduler.onsetDetector().armThreshold(), arm);
    EXPECT_EQ(engine.pattern.tempoBpm(), 120.0f);
    // Nothing of the old echo sounds; a new onset plays at the new rate.
    for (int b = 0; b < 400; ++b) {
        std::vector<float> input(512, 0.0f);
        if (b == 10) std::fill(input.begin(), input.begin() + 64, 0.5f);
        const std::vector<float> out = engine.block(input, same);
        ASSERT_TRUE(same) << "block " << b;
        // The click (64 samples) a sixteenth after its block, a quarter note
        // later, and step 0 a bar later, all in 48 kHz samples.
        constexpr std::size_t kOnset = 10 * 512;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::size_t at = static_cast<std::size_t>(b) * 512 + i;
            bool sounds = false;
            for (std::size_t start : {kOnset + 6000, kOnset + 6000 + 24000, kOnset + 96000})
                sounds = sounds || (at >= start && at < start + 64);
            if (at < kOnset + 6000 + 2 * 24000 || sounds) {
                ASSERT_EQ(out[i] != 0.0f, sounds) << at;
            }
        }
    }
}

}  // namespace

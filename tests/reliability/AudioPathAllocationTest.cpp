// The audio path allocates nothing: every allocation function call made on the
// processing thread while `process` runs is counted, across onsets, a tap pool
// that runs out, program changes and parameter writes between blocks, the
// report our hosts may ask for, and hours of audio. Hosts that automate from the audio thread call the parameter and
// program operations there too, so those are counted as well.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Allocation.h"
#include "base/BlockEvents.h"
#include "parameters/Parameters.h"
#include "engine/TapScheduler.h"
#include "tests/reliability/AllocationCounter.h"
#include "tests/reliability/ReliabilitySupport.h"

namespace {

using reliability::Instance;

class AudioPathAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        if (!allocationcount::available())
            GTEST_SKIP() << "built with a sanitizer, which brings its own allocator: the allocation "
                            "functions are not replaced and nothing can be counted";
        ASSERT_NE(instance.record(), nullptr);
        reliability::plainPattern(instance);
    }

    // Processes `blocks` blocks of `block` samples of `track` (looped), with
    // `between` run before each block outside the count. Answers the calls
    // counted while `process` ran.
    template <class Between>
    long processCounted(const std::vector<float>& track, std::int32_t block, long blocks, Between between) {
        std::vector<float> input(static_cast<std::size_t>(block)), left(input.size()), right(input.size());
        std::size_t at = 0;
        long calls = 0;
        for (long b = 0; b < blocks; ++b) {
            between(b);
            for (float& sample : input) {
                sample = track[at];
                at = (at + 1) % track.size();
            }
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            {
                allocationcount::Scope scope;
                instance.process(input.data(), left.data(), right.data(), block);
                calls += scope.calls();
            }
            // x - x is 0 for every finite sample and NaN for any other.
            float poison = 0.0f;
            for (std::size_t i = 0; i < left.size(); ++i) poison += (left[i] - left[i]) + (right[i] - right[i]);
            finite = finite && poison == 0.0f;
            for (float sample : left) sounded = sounded || sample != 0.0f;
        }
        return calls;
    }

    long processCounted(const std::vector<float>& track, std::int32_t block, long blocks) {
        return processCounted(track, block, blocks, [](long) {});
    }

    Instance instance;
    bool finite = true;
    bool sounded = false;
};

// The count itself: a zero below means nothing, unless the replaced functions
// see what a vector, a string and malloc take.
TEST(AllocationCount, SeesEveryKindOfAllocation) {
    if (!allocationcount::available()) GTEST_SKIP() << "built with a sanitizer that owns the allocator";
    allocationcount::Scope scope;
    auto* volatile numbers = new std::vector<int>(100);
    delete numbers;
    void* volatile block = std::malloc(64);
    std::free(block);
    EXPECT_EQ(scope.calls(), 6);  // the vector object and its buffer, each new and delete; malloc; free
}

TEST_F(AudioPathAllocation, OnsetsTapsAndEchoes) {
    instance.set(kParamFeedback, 0.6f);
    // Two bars with a kick on every beat.
    const auto track = reliability::evenDrumTrack(8, 22050);
    EXPECT_EQ(processCounted(track, 512, 44100 * 30 / 512), 0);
    EXPECT_TRUE(finite);
}

// The same with the report our hosts ask for (base/BlockEvents.h) written
// every block.
TEST_F(AudioPathAllocation, OnsetsTapsAndEchoesReported) {
    instance.set(kParamFeedback, 0.6f);
    const auto* report = reinterpret_cast<const PtBlockEvents*>(
        instance.request(kPrivateRequest, kBlockEventsKey, kBlockEventsVersion));
    ASSERT_NE(report, nullptr);
    const auto track = reliability::evenDrumTrack(8, 22050);
    long onsets = 0;
    long taps = 0;
    EXPECT_EQ(processCounted(track, 512, 44100 * 30 / 512,
                             [&](long) {
                                 onsets += report->onset;
                                 taps += report->tapCount;
                             }),
              0);
    EXPECT_GT(onsets, 10);
    EXPECT_EQ(taps, 16 * onsets);
    EXPECT_TRUE(finite);
}

// Replacing processing, in place (the input is the left output): the outputs
// are cleared without a scratch copy of the input.
TEST_F(AudioPathAllocation, ReplacingInPlace) {
    instance.set(kParamFeedback, 0.6f);
    const auto track = reliability::evenDrumTrack(8, 22050);
    AEffect* record = instance.record();
    constexpr std::int32_t kBlock = 512;
    std::vector<float> left(kBlock), right(kBlock);
    std::size_t at = 0;
    long calls = 0;
    bool sounded = false;
    for (long b = 0; b < 44100 * 10 / kBlock; ++b) {
        for (float& sample : left) {
            sample = track[at];
            at = (at + 1) % track.size();
        }
        std::fill(right.begin(), right.end(), 0.5f);
        float* inputs[1] = {left.data()};
        float* outputs[2] = {left.data(), right.data()};
        {
            allocationcount::Scope scope;
            record->processReplacing(record, inputs, outputs, kBlock);
            calls += scope.calls();
        }
        for (float sample : right) sounded = sounded || (sample != 0.0f && sample != 0.5f);
    }
    EXPECT_TRUE(sounded) << "no echo came: the case does not test what it says";
    EXPECT_EQ(calls, 0);
}

// All 16 steps on, the shortest capture and the slowest tempo: each onset books
// 16 taps that last more than a bar, while onsets come every few blocks, so the
// pool of 100 runs out and onsets find no free node.
TEST_F(AudioPathAllocation, ExhaustedTapPool) {
    instance.set(kParamTempo, 50.0f);
    instance.set(kParamSampleTime, 0.0f);
    const auto track = reliability::evenDrumTrack(40, 8192);
    int fullestPool = 0;
    const long calls = processCounted(track, 512, 44100 * 20 / 512, [&](long) {
        fullestPool = std::max<int>(fullestPool, reliability::schedulerOf(instance.record()).tapsInUse());
    });
    EXPECT_EQ(fullestPool, TapScheduler::kPoolSize) << "the pool never ran out: the case does not test what it says";
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(finite);
}

TEST_F(AudioPathAllocation, ProgramChangesAndParameterWritesBetweenBlocks) {
    const auto track = reliability::evenDrumTrack(16, 11025);
    // Awkward values among ordinary ones, for every parameter in turn.
    const float values[] = {0.0f, 1.0f, 0.5f, 0.25f, 1.5f, -0.5f, NAN, INFINITY, -INFINITY, 120.0f, 16.0f, 1e30f};
    std::uint32_t seed = 7;
    long writeCalls = 0;
    const long calls = processCounted(track, 256, 44100 * 20 / 256, [&](long block) {
        allocationcount::Scope scope;
        if (block % 50 == 49) instance.request(effSetProgram, 0, block % kProgramCount);
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const auto index = static_cast<std::int32_t>((seed >> 8) % kParameterCount);
            instance.set(index, values[(seed >> 20) % (sizeof values / sizeof values[0])]);
            instance.get(index);
        }
        // Keep the pattern sounding so that taps run while the settings change.
        instance.set(kParamStepOn + static_cast<std::int32_t>(block % 16), 1.0f);
        writeCalls += scope.calls();
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(writeCalls, 0) << "parameter writes or program changes allocate";
    EXPECT_TRUE(finite);
}

// The host's rate changing between blocks (suspend, a new rate, resume), to
// rates the engine follows and to one it does not, and a resume whose buffers
// cannot be had: the buffers are rebuilt outside the audio calls.
TEST_F(AudioPathAllocation, RateChangesBetweenBlocks) {
    instance.set(kParamFeedback, 0.5f);
    instance.set(kParamSampleTime, 0.0f);
    const auto track = reliability::evenDrumTrack(8, 11025);
    const float rates[] = {48000.0f, 96000.0f, 0.0f, 22050.0f, 192000.0f, NAN, 44100.0f, 32000.0f};
    int changes = 0;
    const long calls = processCounted(track, 256, 44100 * 20 / 256, [&](long block) {
        if (block % 200 != 199) return;
        instance.request(effMainsChanged, 0, 0);
        instance.request(effSetSampleRate, 0, 0, nullptr, rates[changes % 8]);
        if (changes % 5 == 4) allocation::failAllocationAt(2);
        instance.request(effMainsChanged, 0, 1);
        allocation::failAllocationAt(0);
        ++changes;
    });
    EXPECT_GE(changes, 16);
    EXPECT_TRUE(sounded);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(finite);
}

// A long session: hours of audio in host-sized blocks, with the pattern
// sounding throughout, across the wrap of the engine's position counter at
// 1,000,000,000 samples (6.3 hours at 44.1 kHz).
TEST_F(AudioPathAllocation, HoursOfAudio) {
    instance.set(kParamFeedback, 0.5f);
    const auto track = reliability::evenDrumTrack(4, 88200);
    constexpr std::int32_t kBlock = 4096;
    constexpr long kSamples = 1020000000L;  // past the wrap
    const long calls = processCounted(track, kBlock, kSamples / kBlock);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(finite);
}

}  // namespace

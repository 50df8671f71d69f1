// Every sample rate a host announces and every block length it uses: the
// engine counts in samples of the announced rate, so the taps of a drum track
// land on the sixteenths of its tempo at that rate. Where the onset fires
// depends on the block length, because the detector judges each block's summed
// level; the expected onset blocks come from a model of that judgement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "parameters/Parameters.h"
#include "tests/reliability/ReliabilitySupport.h"

namespace {

using reliability::Instance;

constexpr std::size_t kFirstHit = 100000;   // after the detector's five warm-up blocks, even of 16384
constexpr std::size_t kSecondHit = 240000;  // far enough for the re-arm of the longest blocks
constexpr int kWarmUpBlocks = 5;
constexpr float kReleaseLevel = 28.0f;
constexpr float kStepVolume = 0.51f;  // every step of an unedited program

// At 120 BPM a sixteenth is an eighth of a second; a capture at sample time 0
// lasts a tenth.
double sixteenthAt(float rate) { return static_cast<double>(rate) / 8.0; }
std::int32_t captureAt(float rate) { return static_cast<std::int32_t>(std::lround(rate / 10.0f)); }
// Long enough for the second hit's last tap, and for the longest blocks' re-arm.
std::size_t trackLengthAt(float rate) {
    return std::max<std::size_t>(360448, kSecondHit + static_cast<std::size_t>(16 * sixteenthAt(rate)) + 16384);
}

// The detector's arm threshold at the program's sensitivity of 0.02.
float armThreshold() { return static_cast<float>(28.0 + 400.0 * static_cast<double>(0.02f)); }

// Start of every block in which an onset fires: the detector judges a block
// only while no capture runs, by the single-precision sum of its absolute
// samples, after five warm-up judgements, and re-arms below the release level.
std::vector<std::size_t> onsetBlockStarts(const std::vector<float>& input, std::size_t block, std::int32_t capture) {
    std::vector<std::size_t> onsets;
    int warmUp = 0;
    bool triggered = false;
    std::int32_t capturing = 0;
    for (std::size_t start = 0; start < input.size(); start += block) {
        const std::size_t n = std::min(block, input.size() - start);
        if (capturing <= 0) {
            float level = 0.0f;
            for (std::size_t i = 0; i < n; ++i) level += std::fabs(input[start + i]);
            if (warmUp < kWarmUpBlocks) {
                ++warmUp;
            } else if (!triggered) {
                if (level >= armThreshold()) {
                    triggered = true;
                    onsets.push_back(start);
                    capturing = capture;
                }
            } else if (level < kReleaseLevel) {
                warmUp = 0;
                triggered = false;
            }
        }
        if (capturing > 0) capturing -= static_cast<std::int32_t>(std::min<std::size_t>(n, capturing));
    }
    return onsets;
}

// Each onset replays the capture that starts with its block once per step:
// step j (1..15) j sixteenths (whole samples, cut) after the block's start at
// 120 BPM and shuffle 0; step 0, a bar later, is silent at feedback 0.
std::vector<float> expectedOutput(const std::vector<float>& input, const std::vector<std::size_t>& onsets,
                                  float rate) {
    std::vector<float> out(input.size(), 0.0f);
    for (std::size_t onset : onsets)
        for (int step = 1; step < 16; ++step) {
            const auto offset = static_cast<std::size_t>(step * sixteenthAt(rate));
            for (std::size_t k = 0; k < static_cast<std::size_t>(captureAt(rate)); ++k) {
                const std::size_t at = onset + offset + k;
                if (at < out.size() && onset + k < input.size()) out[at] += input[onset + k] * kStepVolume;
            }
        }
    return out;
}

class RatesAndBlocks : public ::testing::TestWithParam<std::tuple<float, std::int32_t>> {};

TEST_P(RatesAndBlocks, TapsLandOnTheSixteenthsOfTheAnnouncedRate) {
    const auto [rate, block] = GetParam();
    Instance instance;
    ASSERT_NE(instance.record(), nullptr);
    instance.request(effMainsChanged, 0, 0);
    instance.request(effSetSampleRate, 0, 0, nullptr, rate);
    instance.request(effSetBlockSize, 0, block);
    instance.request(effMainsChanged, 0, 1);
    reliability::plainPattern(instance);
    instance.set(kParamSampleTime, 0.0f);

    const std::vector<float> input = reliability::drumTrack(trackLengthAt(rate), {kFirstHit, kSecondHit});
    const std::vector<std::size_t> onsets = onsetBlockStarts(input, static_cast<std::size_t>(block), captureAt(rate));
    // The fixture itself: both kicks fire with any block long enough for a kick
    // to reach the threshold, and none with blocks of one or two samples.
    ASSERT_EQ(onsets.size(), block >= 63 ? 2u : 0u);
    const std::vector<float> expected = expectedOutput(input, onsets, rate);

    std::vector<float> in(static_cast<std::size_t>(block)), left(in.size()), right(in.size());
    std::size_t mismatches = 0;
    std::string first;
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(block)) {
        const std::size_t n = std::min(in.size(), input.size() - start);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), n, in.begin());
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        instance.process(in.data(), left.data(), right.data(), static_cast<std::int32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const float want = expected[start + i];
            if (std::isfinite(left[i]) && left[i] == want && right[i] == want) continue;
            if (mismatches++ == 0)
                first = "sample " + std::to_string(start + i) + ": " + std::to_string(left[i]) + " / " +
                        std::to_string(right[i]) + ", expected " + std::to_string(want);
        }
    }
    EXPECT_EQ(mismatches, 0u) << "first at " << first;
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<float, std::int32_t>>& info) {
    return std::to_string(static_cast<int>(std::get<0>(info.param))) + "Hz_" + std::to_string(std::get<1>(info.param)) +
           "Frames";
}

INSTANTIATE_TEST_SUITE_P(HostSettings, RatesAndBlocks,
                         ::testing::Combine(::testing::Values(22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f,
                                                              96000.0f, 176400.0f, 192000.0f),
                                            ::testing::Values(1, 2, 63, 64, 512, 4096, 16384)),
                         caseName);

}  // namespace

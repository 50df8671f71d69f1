// Replacing processing through the host record: the echo alone, whatever the
// host left in the outputs, with separate or shared input and output buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "parameters/Parameters.h"
#include "host/StepDelay.h"
#include "host/Entry.h"
#include "tests/support/EffectHarness.h"

namespace {

// A pattern with taps on both sides, feedback and a short step, so that onsets,
// captures, taps and the echo all fall into a few seconds.
void configure(EffectHarness& fx) {
    for (int step : {1, 2, 5, 11}) fx.set(kParamStepOn + step, 1.0f);
    fx.set(kParamStepPan + 2 * 2, 0.0f);
    fx.set(kParamStepPan + 2 * 5, 1.0f);
    fx.set(kParamStepPan + 2 * 11, 0.3f);
    fx.set(kParamFeedback, 0.6f);
    fx.set(kParamStepLength, 0.0f);
}

// Two drum-like hits in noise, far enough apart for the detector to re-arm.
std::vector<float> drums(std::size_t length) {
    std::vector<float> input(length, 0.0f);
    unsigned seed = 12345;
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        input[i] = static_cast<float>(static_cast<int>((seed >> 16) & 0x7fff) - 16384) * 1e-6f;
    }
    // Each hit holds 0.9 for 512 samples, loud enough in every block of 64 or
    // more to fire the detector, then decays.
    for (std::size_t hit : {std::size_t{9000}, std::size_t{60000}}) {
        for (std::size_t k = 0; k < 1500 && hit + k < length; ++k) {
            const float envelope = k < 512 ? 0.9f : 0.9f * std::exp(-static_cast<float>(k - 512) / 200.0f);
            input[hit + k] += (k % 2 == 0) ? envelope : -envelope;
        }
    }
    return input;
}

enum class Buffers {
    separate,      // input and outputs are three buffers
    inputIsLeft,   // the input buffer is also the left output
    inputIsRight,  // the input buffer is also the right output
};

// Processes `input` in blocks through processReplacing, the outputs first
// filled with `garbage` (the host's leftovers), and answers both outputs.
EffectHarness::Output replacing(EffectHarness& fx, const std::vector<float>& input, int block, float garbage,
                                Buffers buffers) {
    AEffect* record = fx.effect();
    EffectHarness::Output out;
    out.left.resize(input.size());
    out.right.resize(input.size());
    const auto size = static_cast<std::size_t>(block);
    std::vector<float> in(size), left(size), right(size);
    for (std::size_t start = 0; start < input.size(); start += size) {
        const std::size_t n = std::min(input.size() - start, size);
        std::fill(left.begin(), left.end(), garbage);
        std::fill(right.begin(), right.end(), garbage);
        float* source = in.data();
        if (buffers == Buffers::inputIsLeft) source = left.data();
        if (buffers == Buffers::inputIsRight) source = right.data();
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), n, source);
        float* inputs[1] = {source};
        float* outputs[2] = {left.data(), right.data()};
        record->processReplacing(record, inputs, outputs, static_cast<std::int32_t>(n));
        std::copy_n(left.begin(), n, out.left.begin() + static_cast<std::ptrdiff_t>(start));
        std::copy_n(right.begin(), n, out.right.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return out;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct ReplacingCase {
    const char* what;
    int block;
    float garbage;
    Buffers buffers;
};

TEST(Replacing, GivesWhatAccumulatingAddsToSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ReplacingCase cases[] = {
        {"zeros left in the outputs", 512, 0.0f, Buffers::separate},
        {"a signal left in the outputs", 512, 0.25f, Buffers::separate},
        {"not-a-number left in the outputs", 256, nan, Buffers::separate},
        {"huge values left in the outputs", 1024, 3e38f, Buffers::separate},
        {"input shared with the left output", 512, 0.25f, Buffers::inputIsLeft},
        {"input shared with the right output", 512, nan, Buffers::inputIsRight},
        {"in place, short blocks", 64, 0.5f, Buffers::inputIsLeft},
        {"in place, blocks longer than the lines' headroom", 8192, -1.0f, Buffers::inputIsLeft},
        {"odd block length", 77, 0.1f, Buffers::inputIsRight},
    };
    const std::vector<float> input = drums(120000);
    for (const ReplacingCase& c : cases) {
        EffectHarness accumulating(pulsetrailMain);
        EffectHarness replacingFx(pulsetrailMain);
        ASSERT_NE(accumulating.effect(), nullptr);
        ASSERT_NE(replacingFx.effect(), nullptr);
        configure(accumulating);
        configure(replacingFx);
        const auto expected = accumulating.process(input, c.block, 0.0f);
        const auto got = replacing(replacingFx, input, c.block, c.garbage, c.buffers);
        ASSERT_NE(std::count(expected.left.begin(), expected.left.end(), 0.0f),
                  static_cast<std::ptrdiff_t>(expected.left.size()))
            << c.what << ": the fixture makes no echo";
        EXPECT_TRUE(sameBits(got.left, expected.left)) << c.what;
        EXPECT_TRUE(sameBits(got.right, expected.right)) << c.what;
    }
}

// The echo alone: no trace of the input where no tap sounds.
TEST(Replacing, SilentPatternClearsTheOutputs) {
    EffectHarness fx(pulsetrailMain);
    ASSERT_NE(fx.effect(), nullptr);
    const std::vector<float> input = drums(20000);
    const auto got = replacing(fx, input, 512, 0.75f, Buffers::inputIsLeft);
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(got.left[i], 0.0f) << i;
        ASSERT_EQ(got.right[i], 0.0f) << i;
    }
}

TEST(Replacing, TheRecordAnnouncesItWhenBuiltToAnnounceIt) {
    EffectHarness fx(pulsetrailMain);
    ASSERT_NE(fx.effect(), nullptr);
    const std::int32_t expected = effFlagsHasEditor | (kAnnounceReplacing ? effFlagsCanReplacing : 0);
    EXPECT_EQ(fx.effect()->flags, expected);
}

}  // namespace

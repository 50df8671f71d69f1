// The pan law's once-rounded sums in the audio path's floating-point mode (the
// entry guard's: subnormal results flushed to zero, subnormal operands read as
// zero): every kernel path gives the same answer, the rule's, on the hard
// cases and on sums in and around the subnormal range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/EchoKernels.h"
#include "base/FloatingPointGuard.h"
#include "tests/engine/HardRoundingCases.h"
#include "tests/engine/KernelVariants.h"

namespace {

std::uint32_t bitsOf(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The hard cases, and random sums of tiny terms: products and lines from
// 2^-140 to 2^-110, of either sign, a third of them on a line of 0.
std::vector<ScaledSum> casesAroundTheSubnormals() {
    std::vector<ScaledSum> cases = hardrounding::hardRoundingCases();
    std::mt19937 random(31);
    std::uniform_real_distribution<float> unit(0.5f, 1.0f);
    for (int k = 0; k < 3000; ++k) {
        const float factor = std::ldexp(unit(random), -static_cast<int>(random() % 40));
        const float t = std::ldexp(unit(random), -100 + static_cast<int>(random() % 40)) * (random() % 2 ? 1 : -1);
        const float line =
            random() % 3 == 0 ? 0.0f : std::ldexp(unit(random), -140 + static_cast<int>(random() % 30)) *
                                           (random() % 2 ? 1.0f : -1.0f);
        cases.push_back({factor, t, line});
    }
    return cases;
}

TEST(FlushedRounding, EveryKernelPathGivesTheRuleInTheAudioPathsMode) {
    const std::vector<ScaledSum> cases = casesAroundTheSubnormals();
    // The rule's answers, worked out in the ordinary mode (fmaf works there).
    std::vector<float> expected;
    int flushed = 0;
    for (const ScaledSum& c : cases) {
        expected.push_back(hardrounding::flushedRule(c.factor, c.t, c.line));
        flushed += bitsOf(expected.back()) != bitsOf(std::fmaf(c.factor, c.t, c.line)) ? 1 : 0;
    }
    ASSERT_GT(flushed, 500) << "the table must hold sums the mode changes";
    for (const KernelVariant& variant : kernelVariants()) {
        for (const std::int32_t n : {1, 4, 8, 39}) {
            for (std::size_t k = 0; k < cases.size(); ++k) {
                const ScaledSum& c = cases[k];
                const std::vector<float> from(static_cast<std::size_t>(n), c.t);
                std::vector<float> full(static_cast<std::size_t>(n), c.line), scaled = full;
                const ActiveTap tap = {from.data(), 1.0f, c.factor};
                const TapRun run = {PanKind::lineTwoScaled, 1};
                {
                    const FloatingPointGuard guard(FloatingPointGuard::Work::audio);
                    variant.kernels->addTaps(full.data(), scaled.data(), n, &tap, &run, 1);
                }
                for (std::int32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(bitsOf(scaled[static_cast<std::size_t>(i)]), bitsOf(expected[k]))
                        << variant.name << " n " << n << " lane " << i << ": " << std::hexfloat << c.factor << " × "
                        << c.t << " + " << c.line;
                }
            }
        }
    }
}

}  // namespace

// The per-sample kernels: the baseline and the wide (AVX2, and AVX2 with fused
// multiply-add, where this machine has them) variants against plain loops at
// every length around their vector widths and against std::fmaf on the sums
// that are hard to round once, and whole engines on each variant against each
// other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/EchoBuffers.h"
#include "engine/EchoKernels.h"
#include "engine/PatternState.h"
#include "engine/ProcessorFeatures.h"
#include "engine/TapScheduler.h"
#include "tests/engine/HardRoundingCases.h"
#include "tests/engine/KernelVariants.h"

namespace {

// Holds each variant's kernels to plain loops and std::fmaf, bit for bit. The kernels take raw
// line pointers, a list of active taps and a list of runs that groups neighbouring taps of the
// same pan kind. The tests build these by hand, run the kernel on one copy of the data and the
// plain loop on another, then compare whole buffers so that writes outside the range show too. The
// one-pass kernel is compared with the two separate ones, which are tested against plain loops
// first. Finally whole TapScheduler engines, one for each variant, run on the same input and
// settings.
bool sameBits(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// Copies the bits out, so a comparison tells 0.0 from -0.0, and the failure message prints
// integers rather than rounded floats.
std::uint32_t bitsOf(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Each call draws from the caller's generator, so the data depends on all draws before it. Adding
// or moving a call changes what later parts of the same test see.
std::vector<float> noise(std::mt19937& random, std::size_t n) {
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = spread(random);
    return v;
}

// Lengths across the 4- and 8-float vectors, the 4-vector blocks of both and
// their tails; the buffers start one float off a vector boundary.
constexpr std::int32_t kLongest = 100;

// Our own reading of CPUID and XGETBV against the compiler's, and the choice
// of kernels that follows from it.
TEST(EchoKernels, WideKernelsAreChosenExactlyWhereTheProcessorAndSystemRunThem) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    // The builtin returns some nonzero integer for yes, not necessarily 1, so it is turned into a
    // bool before being compared with our own answer.
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    const bool fma = __builtin_cpu_supports("fma") != 0;
    EXPECT_EQ(processorfeatures::avx2Usable(), avx2);
    EXPECT_EQ(processorfeatures::fmaUsable(), fma);
#if defined(PULSETRAIL_BASELINE_KERNELS_ONLY)
    // A build held to the baseline kernels, so that every test runs that path.
    EXPECT_EQ(&echokernels::fastest(), &echokernels::baseline());
    // The processor checks above still have to hold in such a build; what is held back is the
    // choice of kernels, with both wide getters giving null.
    EXPECT_EQ(echokernels::wide(), nullptr);
    EXPECT_EQ(echokernels::wideFused(), nullptr);
#else
    EXPECT_EQ(echokernels::wide() != nullptr, avx2);
#if defined(__clang__)
    EXPECT_EQ(echokernels::wideFused(), nullptr);  // clang builds have no fused kernels
#else
    EXPECT_EQ(echokernels::wideFused() != nullptr, avx2 && fma);
#endif
    // The expected order is fused, then wide, then baseline. Tables are compared by address, so
    // each getter has to return the same object on every call.
    const EchoKernels* expected = echokernels::wideFused() != nullptr ? echokernels::wideFused()
                                  : avx2                              ? echokernels::wide()
                                                                      : &echokernels::baseline();
    EXPECT_EQ(&echokernels::fastest(), expected);
#endif
#else
    EXPECT_EQ(&echokernels::fastest(), &echokernels::baseline());
#endif
}

// One tap of factor `sum.factor` over n samples that all hold the same case
// (so that every lane of the vector, block or single-sample path computes
// it), on the scaled side of `kind`; the other line takes the full tap.
void addCaseOverLanes(const EchoKernels& kernels, PanKind kind, const ScaledSum& sum, std::int32_t n,
                      std::vector<float>& line1, std::vector<float>& line2) {
    const std::vector<float> from(static_cast<std::size_t>(n), sum.t);
    line1.assign(static_cast<std::size_t>(n), sum.line);
    line2.assign(static_cast<std::size_t>(n), sum.line);
    // A gain of 1 passes t through unrounded, so the kernel computes exactly factor × t + line.
    // The last argument of addTaps counts runs, not taps; here both are 1.
    const ActiveTap tap = {from.data(), 1.0f, sum.factor};
    const TapRun run = {kind, 1};
    kernels.addTaps(line1.data(), line2.data(), n, &tap, &run, 1);
}

// The table of hard cases, on every path: the scaled side is std::fmaf's
// once-rounded sum, the full side the plain addition (itself fmaf with 1.0).
// The table must hold cases where the double sum rounds otherwise.
TEST(EchoKernelsRounding, ScaledSumsEqualFmafOnTheHardCasesOnEveryPath) {
    const std::vector<ScaledSum> cases = hardrounding::hardRoundingCases();
    int doubleRoundsOtherwise = 0;
    for (const ScaledSum& c : cases) {
        // The product is exact in double, but the sum is rounded to double and then again to
        // float. Where that differs from fmaf, a kernel that merely widens to double would be
        // caught.
        const auto twice = static_cast<float>(static_cast<double>(c.line) +
                                              static_cast<double>(c.factor) * static_cast<double>(c.t));
        doubleRoundsOtherwise += bitsOf(twice) != bitsOf(std::fmaf(c.factor, c.t, c.line)) ? 1 : 0;
    }
    // Guards the table itself: if it shrank or lost the cases where double arithmetic fails, the
    // loops below would pass without testing much.
    ASSERT_GT(cases.size(), 300u);
    ASSERT_GT(doubleRoundsOtherwise, 100);
    std::vector<float> line1, line2;
    for (const KernelVariant& variant : kernelVariants()) {
        for (const PanKind kind : {PanKind::lineOneScaled, PanKind::lineTwoScaled}) {
            // The lengths reach the different paths: 1 and 3 are single samples, 4 and 8 one
            // vector, 12 is 8 + 4, 32 is four vectors of 8, and 39 is 32 + 4 + 3.
            for (const std::int32_t n : {1, 3, 4, 8, 12, 32, 39}) {
                for (const ScaledSum& c : cases) {
                    addCaseOverLanes(*variant.kernels, kind, c, n, line1, line2);
                    const std::uint32_t scaled = bitsOf(std::fmaf(c.factor, c.t, c.line));
                    const std::uint32_t full = bitsOf(c.line + c.t);
                    const std::vector<float>& scaledLine = kind == PanKind::lineOneScaled ? line1 : line2;
                    const std::vector<float>& fullLine = kind == PanKind::lineOneScaled ? line2 : line1;
                    for (std::int32_t i = 0; i < n; ++i) {
                        const auto at = static_cast<std::size_t>(i);
                        ASSERT_EQ(bitsOf(scaledLine[at]), scaled)
                            << variant.name << " n " << n << " lane " << i << ": " << std::hexfloat << c.factor
                            << " × " << c.t << " + " << c.line;
                        ASSERT_EQ(bitsOf(fullLine[at]), full) << variant.name << " n " << n << " lane " << i;
                    }
                }
            }
        }
    }
}

// Random sums whose terms are near each other in size (the line within 2^-30
// to 2^4 times the product), so that many need more than a double's bits, over
// whole vectors, blocks and tails, against std::fmaf.
TEST(EchoKernelsRounding, RandomScaledSumsEqualFmafOnEveryPath) {
    std::mt19937 random(25);
    std::uniform_real_distribution<float> unit(0.5f, 1.0f);
    // 45 is 32 + 8 + 4 + 1, so one call passes through a block of four 8-float vectors, a single
    // one, a 4-float vector and a lone sample.
    constexpr std::int32_t kLanes = 45;
    for (const KernelVariant& variant : kernelVariants()) {
        for (int call = 0; call < 4000; ++call) {
            // The factor lies between 0.25 and 0.5, and in one call out of seven between 0.5 and
            // 1.
            const float factor = unit(random) * (call % 7 == 0 ? 1.0f : 0.5f);
            std::vector<float> from(kLanes), line1(kLanes), line2(kLanes);
            for (std::int32_t i = 0; i < kLanes; ++i) {
                const float t = std::ldexp(unit(random), -static_cast<int>(random() % 40)) * (random() % 2 ? 1 : -1);
                from[i] = t;
                // The exponent runs from 4 down to 4 - 33 = -29, and the random factor of at least
                // one half takes off up to one more bit. This gives the range of 2^-30 to 2^4
                // times the product. Signs are drawn separately, so terms also cancel.
                line2[i] = std::ldexp(unit(random) * factor * std::fabs(t), 4 - static_cast<int>(random() % 34)) *
                           (random() % 2 ? 1.0f : -1.0f);
                line1[i] = line2[i];
            }
            // addTaps overwrites line two, so the starting values are kept to work out the
            // expected sums afterwards.
            const std::vector<float> start = line2;
            const ActiveTap tap = {from.data(), 1.0f, factor};
            const TapRun run = {PanKind::lineTwoScaled, 1};
            variant.kernels->addTaps(line1.data(), line2.data(), kLanes, &tap, &run, 1);
            for (std::int32_t i = 0; i < kLanes; ++i) {
                ASSERT_EQ(bitsOf(line2[i]), bitsOf(std::fmaf(factor, from[i], start[i])))
                    << variant.name << ": " << std::hexfloat << factor << " × " << from[i] << " + " << start[i];
            }
        }
    }
}

TEST(EchoKernels, TapsAddLikeThePlainLoopForEveryKindAndLength) {
    std::mt19937 random(21);
    const std::vector<float> ring = noise(random, 8 * (kLongest + 1));
    // Mixed kinds in runs of one and several, as addTaps hands them over.
    const PanKind kinds[] = {PanKind::lineOneScaled, PanKind::bothFull,      PanKind::bothFull,
                             PanKind::lineTwoScaled, PanKind::lineOneScaled, PanKind::lineTwoScaled};
    // The run lengths add up to the six taps, and the runs take the taps in order: the second run
    // covers taps 1 and 2. A length that does not match would pair taps with the wrong kind.
    const TapRun runs[] = {{kinds[0], 1}, {kinds[1], 2}, {kinds[3], 1}, {kinds[4], 1}, {kinds[5], 1}};
    ActiveTap taps[6];
    // Tap k starts at 1 + 101 × k, so the sources do not overlap at the longest length of 100.
    // Gains and factors differ for each tap, which makes a mix-up between them visible.
    for (int k = 0; k < 6; ++k) taps[k] = {ring.data() + 1 + k * (kLongest + 1), 0.3f + 0.1f * k, 0.25f + 0.1f * k};
    for (const KernelVariant& variant : kernelVariants()) {
        // Starts at 0, where the kernel must leave both lines as they are.
        for (std::int32_t n = 0; n <= kLongest; ++n) {
            // One float more than the kernel is given. The extra one at the front shifts the start
            // off a vector boundary and, since the whole vectors are compared, must come back
            // unchanged.
            const std::vector<float> start1 = noise(random, static_cast<std::size_t>(n) + 1);
            const std::vector<float> start2 = noise(random, static_cast<std::size_t>(n) + 1);
            std::vector<float> line1 = start1, line2 = start2, plain1 = start1, plain2 = start2;
            variant.kernels->addTaps(line1.data() + 1, line2.data() + 1, n, taps, runs, 5);
            for (std::int32_t i = 0; i < n; ++i) {
                for (int k = 0; k < 6; ++k) {
                    const float t = taps[k].from[i] * taps[k].gain;
                    // With a factor of 1, fmaf is the ordinary sum rounded once, so one expression
                    // serves the full and the scaled sides. The taps are added in list order, on
                    // which the rounding depends.
                    const float one = kinds[k] == PanKind::lineOneScaled ? taps[k].factor : 1.0f;
                    const float two = kinds[k] == PanKind::lineTwoScaled ? taps[k].factor : 1.0f;
                    float& to1 = plain1[static_cast<std::size_t>(i) + 1];
                    float& to2 = plain2[static_cast<std::size_t>(i) + 1];
                    to1 = std::fmaf(one, t, to1);
                    to2 = std::fmaf(two, t, to2);
                }
            }
            ASSERT_TRUE(sameBits(line1.data(), plain1.data(), line1.size())) << variant.name << " n " << n;
            ASSERT_TRUE(sameBits(line2.data(), plain2.data(), line2.size())) << variant.name << " n " << n;
        }
    }
}

TEST(EchoKernels, MixAndCopyWorkLikeThePlainLoopsAtEveryLength) {
    std::mt19937 random(22);
    const float feedback = 0.37f;
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             -0.0f,
                             1e-40f,
                             -3.4e38f};
    for (const KernelVariant& variant : kernelVariants()) {
        for (std::int32_t n = 0; n <= kLongest; ++n) {
            const auto size = static_cast<std::size_t>(n) + 1;
            // Current and delayed slots in one line, apart, as mixOut hands them over.
            const std::vector<float> line1 = noise(random, 2 * size), line2 = noise(random, 2 * size);
            const std::vector<float> outs = noise(random, 2 * size);
            std::vector<float> l1 = line1, l2 = line2, o = outs, p1 = line1, p2 = line2, po = outs;
            // Within 2 × size floats, the current slots are 1 to n and the delayed ones n + 1 to
            // 2n. For n = 3 that is 1 to 3 and 4 to 6 out of 8, leaving the first and last float
            // as guards that must not change.
            variant.kernels->mix(l1.data() + 1, l2.data() + 1, l1.data() + size, l2.data() + size, o.data() + 1,
                                 o.data() + size, n, feedback);
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                const float a1 = p1[1 + i], a2 = p2[1 + i];
                const float w1 = feedback * p1[size + i], w2 = feedback * p2[size + i];
                p1[size + i] = 0.0f;
                p2[size + i] = 0.0f;
                // The bracketing is part of the result: the output takes the current sample first
                // and the weighted delayed one second. Adding a2 + w2 beforehand would round
                // differently and break the bitwise comparison.
                po[size + i] = (po[size + i] + a2) + w2;
                po[1 + i] = (po[1 + i] + a1) + w1;
                p1[1 + i] = a1 + w1;
                p2[1 + i] = a2 + w2;
            }
            ASSERT_TRUE(sameBits(l1.data(), p1.data(), l1.size())) << variant.name << " mix n " << n;
            ASSERT_TRUE(sameBits(l2.data(), p2.data(), l2.size())) << variant.name << " mix n " << n;
            ASSERT_TRUE(sameBits(o.data(), po.data(), o.size())) << variant.name << " mix n " << n;

            // Everything is put back to the starting values, because the kernel and the plain loop
            // have both changed their copies.
            l1 = line1, l2 = line2, o = outs, p1 = line1, p2 = line2, po = outs;
            variant.kernels->mixInPlace(l1.data() + 1, l2.data() + 1, o.data() + 1, o.data() + size, n, feedback);
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                const float a1 = p1[1 + i], a2 = p2[1 + i];
                // In place means that current and delayed slot are the same, so nothing is
                // cleared: the slot ends as a + feedback × a. Clearing it as above would lose the
                // sample.
                const float w1 = feedback * a1, w2 = feedback * a2;
                po[size + i] = (po[size + i] + a2) + w2;
                po[1 + i] = (po[1 + i] + a1) + w1;
                p1[1 + i] = a1 + w1;
                p2[1 + i] = a2 + w2;
            }
            ASSERT_TRUE(sameBits(l1.data(), p1.data(), l1.size())) << variant.name << " in place n " << n;
            ASSERT_TRUE(sameBits(l2.data(), p2.data(), l2.size())) << variant.name << " in place n " << n;
            ASSERT_TRUE(sameBits(o.data(), po.data(), o.size())) << variant.name << " in place n " << n;

            std::vector<float> input = noise(random, size);
            // The positions are random, so over the lengths the special values meet vectors and
            // tails alike. One may overwrite another or land in slot 0, which is not copied.
            for (const float x : special) input[random() % size] = x;
            // Prefilled with 9, a value the noise cannot produce, so a sample the kernel fails to
            // write shows, as does a write to slot 0.
            std::vector<float> copied(size, 9.0f), plain(size, 9.0f);
            variant.kernels->copyFinite(copied.data() + 1, input.data() + 1, n);
            for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
                // A comparison with NaN is false, so NaN becomes 0 without a test of its own, like
                // the infinities and -3.4e38. -0.0 and 1e-40 pass the limit and must keep their
                // bits.
                plain[i] = std::fabs(input[i]) <= echokernels::kLargestCapturedMagnitude ? input[i] : 0.0f;
            }
            ASSERT_TRUE(sameBits(copied.data(), plain.data(), size)) << variant.name << " copy n " << n;
        }
    }
}

// The fused pass against the two passes it replaces (each held to the plain
// loops above), for every length.
TEST(EchoKernels, TapsAndMixInOnePassEqualTapsThenMix) {
    std::mt19937 random(23);
    const float feedback = 0.61f;
    const std::vector<float> ring = noise(random, 4 * (kLongest + 1));
    const TapRun runs[] = {{PanKind::lineTwoScaled, 2}, {PanKind::bothFull, 1}, {PanKind::lineOneScaled, 1}};
    ActiveTap taps[4];
    for (int k = 0; k < 4; ++k) taps[k] = {ring.data() + 1 + k * (kLongest + 1), 0.2f + 0.15f * k, 0.3f + 0.1f * k};
    for (const KernelVariant& variant : kernelVariants()) {
        for (std::int32_t n = 0; n <= kLongest; ++n) {
            const auto size = static_cast<std::size_t>(n) + 1;
            const std::vector<float> line1 = noise(random, 2 * size), line2 = noise(random, 2 * size);
            const std::vector<float> outs = noise(random, 2 * size);
            std::vector<float> l1 = line1, l2 = line2, o = outs, p1 = line1, p2 = line2, po = outs;
            const MixTarget mix = {l1.data() + size, l2.data() + size, o.data() + 1, o.data() + size, feedback};
            // The taps go into the current slots before the mix reads them, so the outputs already
            // contain this block's taps. The two calls below must run in that same order to give
            // an equal result.
            variant.kernels->addTapsAndMix(l1.data() + 1, l2.data() + 1, n, taps, runs, 3, mix);
            variant.kernels->addTaps(p1.data() + 1, p2.data() + 1, n, taps, runs, 3);
            variant.kernels->mix(p1.data() + 1, p2.data() + 1, p1.data() + size, p2.data() + size, po.data() + 1,
                                 po.data() + size, n, feedback);
            ASSERT_TRUE(sameBits(l1.data(), p1.data(), l1.size())) << variant.name << " n " << n;
            ASSERT_TRUE(sameBits(l2.data(), p2.data(), l2.size())) << variant.name << " n " << n;
            ASSERT_TRUE(sameBits(o.data(), po.data(), o.size())) << variant.name << " n " << n;
        }
    }
}

// Engines, one on each variant, through random settings, patterns and block
// lengths: every output sample is the same.
TEST(EchoKernels, EnginesOnEveryVariantGiveTheSameOutput) {
    std::mt19937 random(24);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    // One pattern serves all engines, which hold a pointer to it. It is declared before them and
    // so destroyed after them.
    PatternState pattern(44100.0f);
    const std::vector<KernelVariant> variants = kernelVariants();
    std::vector<std::unique_ptr<TapScheduler>> engines;
    for (const KernelVariant& variant : variants) {
        engines.push_back(std::make_unique<TapScheduler>(&pattern, 44100.0f));
        // Set before the first block, so no output comes from the kernels an engine starts with.
        engines.back()->echoBuffersForTesting()->useKernelsForTesting(*variant.kernels);
    }
    auto settings = [&]() {
        pattern.setTempoBpm(uniform(150.0f, 250.0f));
        pattern.setStepLength(uniform(0.0f, 0.5f));
        pattern.setSampleTime(uniform(0.0f, 0.1f));
        // Drawn once and kept, because the pattern and each engine must get the same value. A draw
        // inside the engine loop would give them different echoes and make the comparison
        // meaningless.
        const float feedback = uniform(0.0f, 1.0f);
        pattern.setFeedback(feedback);
        pattern.setShuffle(uniform(0.0f, 1.0f));
        for (int j = 0; j < 16; ++j) {
            pattern.setStepOn(j, random() % 4 != 0 ? 1.0f : 0.0f);
            pattern.setStepVolume(j, uniform(0.0f, 1.0f));
            const float pans[] = {0.0f, -0.0f, 0.5f, 1.0f, uniform(0.0f, 1.0f)};
            pattern.setStepPan(j, pans[random() % 5]);
        }
        for (auto& engine : engines) {
            // Read after the new tempo and step length are in the pattern, so the delay follows
            // the current settings and not the previous ones.
            engine->setDelayDistance(static_cast<float>(pattern.stepLengthSamples()));
            engine->setFeedback(feedback);
            engine->setSensitivity(0.0f);
        }
    };
    settings();
    std::int64_t done = 0;
    std::vector<std::vector<float>> out(engines.size());
    for (int block = 0; done < 600000; ++block) {
        // Blocks average about 350 samples, so 600000 samples take roughly 1700 blocks and the
        // settings change around eight times along the way, with echoes still sounding.
        if (random() % 200 == 0) settings();
        const std::int32_t n = std::uniform_int_distribution<std::int32_t>(1, 700)(random);
        const float amplitude = random() % 10 == 0 ? 0.8f : 0.002f;
        std::vector<float> input(static_cast<std::size_t>(n));
        for (float& x : input) x = uniform(-amplitude, amplitude);
        for (std::size_t e = 0; e < engines.size(); ++e) {
            // Refilled for each block, since the engines add to what the outputs hold. The preset
            // 0.125 is the same for all of them.
            out[e].assign(2 * static_cast<std::size_t>(n), 0.125f);
            engines[e]->beginBlock(input.data(), out[e].data(), out[e].data() + n, n);
            engines[e]->renderAndFinish();
        }
        // Compares each engine with the first one, so agreement carries over to all pairs. It
        // stops at the first differing block, as the echoes would carry the difference into later
        // ones.
        for (std::size_t e = 1; e < engines.size(); ++e) {
            ASSERT_TRUE(sameBits(out[0].data(), out[e].data(), out[0].size())) << variants[e].name << " block " << block;
            ASSERT_EQ(engines[0]->tapsInUse(), engines[e]->tapsInUse()) << variants[e].name << " block " << block;
        }
        done += n;
    }
}

}  // namespace

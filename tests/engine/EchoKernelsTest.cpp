// The per-sample kernels: the baseline and the wide (AVX2, where this machine
// has it) variants against plain loops at every length around their vector
// widths, and whole engines on either variant against each other.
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

namespace {

// Holds each kernel table to bit-exact agreement with a reference. The first tests run a kernel
// and a scalar loop (or two separate kernels) from copies of the same random data, then compare
// whole buffers, including slots no kernel may touch. The last one drives two engines with the
// same settings and input and compares their output block by block. Comparison is by memcmp, so
// -0.0 differs from 0.0 and equal NaN patterns match. The seeded generator is shared within a
// test, so adding or moving a draw changes all data after it.
bool sameBits(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// The name only labels failure messages. The pointer refers to a table that the echokernels
// accessors return by reference, so nothing is owned here.
struct Variant {
    const char* name;
    const EchoKernels* kernels;
};

// Where fastest() returns the baseline table, both entries point to the same kernels and the tests
// simply run them twice.
std::vector<Variant> variants() {
    return {{"baseline", &echokernels::baseline()}, {"fastest", &echokernels::fastest()}};
}

// Values lie in [-1, 1). Each call advances the caller's generator, so successive buffers differ
// while a run stays repeatable.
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
TEST(EchoKernels, WideKernelsAreChosenExactlyWhereTheProcessorAndSystemRunAvx2) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // __builtin_cpu_supports reads data that this call fills in, so it has to come first.
    __builtin_cpu_init();
    const bool compilerSays = __builtin_cpu_supports("avx2") != 0;
    EXPECT_EQ(processorfeatures::avx2Usable(), compilerSays);
#if defined(PULSETRAIL_BASELINE_KERNELS_ONLY)
    // A build held to the baseline kernels, so that every test runs that path.
    EXPECT_EQ(&echokernels::fastest(), &echokernels::baseline());
#else
    // Comparing addresses is enough, because both accessors return references: a different address
    // means another table was chosen.
    EXPECT_EQ(&echokernels::fastest() != &echokernels::baseline(), compilerSays);
#endif
#else
    EXPECT_EQ(&echokernels::fastest(), &echokernels::baseline());
#endif
}

TEST(EchoKernels, TapsAddLikeThePlainLoopForEveryKindAndLength) {
    std::mt19937 random(21);
    // Eight stretches of 101 floats, of which the six taps use the first six.
    const std::vector<float> ring = noise(random, 8 * (kLongest + 1));
    // Mixed kinds in runs of one and several, as addTaps hands them over.
    const PanKind kinds[] = {PanKind::lineOneScaled, PanKind::bothFull,      PanKind::bothFull,
                             PanKind::lineTwoScaled, PanKind::lineOneScaled, PanKind::lineTwoScaled};
    // Each run gives a kind and how many consecutive taps share it. The counts 1 + 2 + 1 + 1 + 1
    // cover the six taps in order and must stay in step with kinds, which the plain loop reads tap
    // by tap.
    const TapRun runs[] = {{kinds[0], 1}, {kinds[1], 2}, {kinds[3], 1}, {kinds[4], 1}, {kinds[5], 1}};
    ActiveTap taps[6];
    // Tap k starts one float into its own stretch. Tap 1 starts at index 102 and at n = 100 reads
    // up to 201, the last float before tap 2's stretch at 202.
    for (int k = 0; k < 6; ++k) taps[k] = {ring.data() + 1 + k * (kLongest + 1), 0.3f + 0.1f * k, 0.25f + 0.1f * k};
    for (const Variant& variant : variants()) {
        for (std::int32_t n = 0; n <= kLongest; ++n) {
            // One float more than n: the kernels start at index 1, so index 0 must come back
            // unchanged. It also keeps the vector non-empty at n = 0.
            const std::vector<float> start1 = noise(random, static_cast<std::size_t>(n) + 1);
            const std::vector<float> start2 = noise(random, static_cast<std::size_t>(n) + 1);
            std::vector<float> line1 = start1, line2 = start2, plain1 = start1, plain2 = start2;
            variant.kernels->addTaps(line1.data() + 1, line2.data() + 1, n, taps, runs, 5);
            for (std::int32_t i = 0; i < n; ++i) {
                // Taps are added in list order for each sample. Float addition is not associative,
                // so a kernel that summed the taps in another order could differ in the last bit.
                for (int k = 0; k < 6; ++k) {
                    const float t = taps[k].from[i] * taps[k].gain;
                    // A scaled kind applies the factor to one line and leaves the other at 1;
                    // bothFull ignores the factor altogether.
                    const float one = kinds[k] == PanKind::lineOneScaled ? taps[k].factor : 1.0f;
                    const float two = kinds[k] == PanKind::lineTwoScaled ? taps[k].factor : 1.0f;
                    float& to1 = plain1[static_cast<std::size_t>(i) + 1];
                    float& to2 = plain2[static_cast<std::size_t>(i) + 1];
                    // The gain product t is rounded to float first, but the factor product and the
                    // sum are formed in double and rounded to float once at the end. Rounding the
                    // factor product to float as well could change the last bit. With a factor of
                    // 1 the result equals a plain float addition.
                    to1 = static_cast<float>(static_cast<double>(to1) + static_cast<double>(one) * t);
                    to2 = static_cast<float>(static_cast<double>(to2) + static_cast<double>(two) * t);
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
    // Used only for copyFinite. NaN fails every comparison and so becomes 0, as do the infinities,
    // while -0.0f passes the magnitude test and must keep its sign.
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             -0.0f,
                             1e-40f,
                             -3.4e38f};
    for (const Variant& variant : variants()) {
        for (std::int32_t n = 0; n <= kLongest; ++n) {
            // Current slots take indexes 1 to n and delayed slots n + 1 to 2n. For n = 3, size is
            // 4 and each buffer has 8 floats: current 1 to 3, delayed 4 to 6, with 0 and 7 left as
            // untouched guards. The two outputs share their buffer the same way.
            const auto size = static_cast<std::size_t>(n) + 1;
            // Current and delayed slots in one line, apart, as mixOut hands them over.
            const std::vector<float> line1 = noise(random, 2 * size), line2 = noise(random, 2 * size);
            const std::vector<float> outs = noise(random, 2 * size);
            std::vector<float> l1 = line1, l2 = line2, o = outs, p1 = line1, p2 = line2, po = outs;
            variant.kernels->mix(l1.data() + 1, l2.data() + 1, l1.data() + size, l2.data() + size, o.data() + 1,
                                 o.data() + size, n, feedback);
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                const float a1 = p1[1 + i], a2 = p2[1 + i];
                // The delayed values have to be read before the next two statements clear them.
                const float w1 = feedback * p1[size + i], w2 = feedback * p2[size + i];
                p1[size + i] = 0.0f;
                p2[size + i] = 0.0f;
                // The grouping is part of the expected result: (out + a) + w can round differently
                // from out + (a + w), even though the line itself stores a + w.
                po[size + i] = (po[size + i] + a2) + w2;
                po[1 + i] = (po[1 + i] + a1) + w1;
                p1[1 + i] = a1 + w1;
                p2[1 + i] = a2 + w2;
            }
            ASSERT_TRUE(sameBits(l1.data(), p1.data(), l1.size())) << variant.name << " mix n " << n;
            ASSERT_TRUE(sameBits(l2.data(), p2.data(), l2.size())) << variant.name << " mix n " << n;
            ASSERT_TRUE(sameBits(o.data(), po.data(), o.size())) << variant.name << " mix n " << n;

            // Everything goes back to the same starting data, so the in-place check does not
            // depend on what mix left behind.
            l1 = line1, l2 = line2, o = outs, p1 = line1, p2 = line2, po = outs;
            variant.kernels->mixInPlace(l1.data() + 1, l2.data() + 1, o.data() + 1, o.data() + size, n, feedback);
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                const float a1 = p1[1 + i], a2 = p2[1 + i];
                // Current and delayed are the same slot here, so the feedback share comes from the
                // current value and nothing is cleared. A slot holding 0.5 ends near 0.5 + 0.37 x
                // 0.5 = 0.685.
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
            // Positions may coincide, in which case the later value wins, and index 0 lies outside
            // the copied range. The many lengths make up for the values lost this way.
            for (const float x : special) input[random() % size] = x;
            // 9 lies outside the range of the noise, so a write to index 0 shows up in the
            // comparison.
            std::vector<float> copied(size, 9.0f), plain(size, 9.0f);
            variant.kernels->copyFinite(copied.data() + 1, input.data() + 1, n);
            for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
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
    // Three runs covering 2 + 1 + 1 = 4 taps, with a run of two scaled taps first.
    const TapRun runs[] = {{PanKind::lineTwoScaled, 2}, {PanKind::bothFull, 1}, {PanKind::lineOneScaled, 1}};
    ActiveTap taps[4];
    for (int k = 0; k < 4; ++k) taps[k] = {ring.data() + 1 + k * (kLongest + 1), 0.2f + 0.15f * k, 0.3f + 0.1f * k};
    for (const Variant& variant : variants()) {
        for (std::int32_t n = 0; n <= kLongest; ++n) {
            const auto size = static_cast<std::size_t>(n) + 1;
            const std::vector<float> line1 = noise(random, 2 * size), line2 = noise(random, 2 * size);
            const std::vector<float> outs = noise(random, 2 * size);
            std::vector<float> l1 = line1, l2 = line2, o = outs, p1 = line1, p2 = line2, po = outs;
            // Holds pointers into l1, l2 and o, so it must be built after those copies and they
            // must not be resized before the call. The current slots are not in it, as they are
            // the tap destinations passed separately.
            const MixTarget mix = {l1.data() + size, l2.data() + size, o.data() + 1, o.data() + size, feedback};
            variant.kernels->addTapsAndMix(l1.data() + 1, l2.data() + 1, n, taps, runs, 3, mix);
            // Taps go in before the mix, because the mix must send the freshly added taps to the
            // outputs and store them with the feedback.
            variant.kernels->addTaps(p1.data() + 1, p2.data() + 1, n, taps, runs, 3);
            variant.kernels->mix(p1.data() + 1, p2.data() + 1, p1.data() + size, p2.data() + size, po.data() + 1,
                                 po.data() + size, n, feedback);
            ASSERT_TRUE(sameBits(l1.data(), p1.data(), l1.size())) << variant.name << " n " << n;
            ASSERT_TRUE(sameBits(l2.data(), p2.data(), l2.size())) << variant.name << " n " << n;
            ASSERT_TRUE(sameBits(o.data(), po.data(), o.size())) << variant.name << " n " << n;
        }
    }
}

// Two engines, one on each variant, through random settings, patterns and
// block lengths: every output sample is the same.
TEST(EchoKernels, EnginesOnEitherVariantGiveTheSameOutput) {
    std::mt19937 random(24);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    // Both engines read this one pattern, so a change reaches them together. It is declared before
    // them and therefore outlives the pointers they were given.
    PatternState pattern(44100.0f);
    std::unique_ptr<TapScheduler> engines[2] = {std::make_unique<TapScheduler>(&pattern, 44100.0f),
                                                std::make_unique<TapScheduler>(&pattern, 44100.0f)};
    engines[0]->echoBuffersForTesting()->useKernelsForTesting(echokernels::baseline());
    engines[1]->echoBuffersForTesting()->useKernelsForTesting(echokernels::fastest());
    auto settings = [&]() {
        pattern.setTempoBpm(uniform(150.0f, 250.0f));
        pattern.setStepLength(uniform(0.0f, 0.5f));
        pattern.setSampleTime(uniform(0.0f, 0.1f));
        const float feedback = uniform(0.0f, 1.0f);
        pattern.setFeedback(feedback);
        pattern.setShuffle(uniform(0.0f, 1.0f));
        for (int j = 0; j < 16; ++j) {
            pattern.setStepOn(j, random() % 4 != 0 ? 1.0f : 0.0f);
            pattern.setStepVolume(j, uniform(0.0f, 1.0f));
            // The exact ends, the centre and negative zero are listed because a uniform draw would
            // hardly ever hit them. The fifth entry is drawn whether or not it is picked.
            const float pans[] = {0.0f, -0.0f, 0.5f, 1.0f, uniform(0.0f, 1.0f)};
            pattern.setStepPan(j, pans[random() % 5]);
        }
        for (auto& engine : engines) {
            // Read back from the pattern after its setters have run, so that both engines get the
            // distance belonging to this round's settings.
            engine->setDelayDistance(static_cast<float>(pattern.stepLengthSamples()));
            engine->setFeedback(feedback);
            engine->setSensitivity(0.0f);
        }
    };
    settings();
    std::int64_t done = 0;
    // At 44100 samples a second this is about 13.6 seconds. Blocks average some 350 samples,
    // giving roughly 1700 blocks and a handful of settings changes along the way.
    for (int block = 0; done < 600000; ++block) {
        if (random() % 200 == 0) settings();
        const std::int32_t n = std::uniform_int_distribution<std::int32_t>(1, 700)(random);
        // About one block in ten is loud; the others are 400 times quieter.
        const float amplitude = random() % 10 == 0 ? 0.8f : 0.002f;
        std::vector<float> input(static_cast<std::size_t>(n));
        for (float& x : input) x = uniform(-amplitude, amplitude);
        std::vector<float> out[2];
        for (int e = 0; e < 2; ++e) {
            // The mix kernels add to what the outputs already hold, so both engines start from the
            // same non-zero fill. The first n floats are one output, the next n the other.
            out[e].assign(2 * static_cast<std::size_t>(n), 0.125f);
            engines[e]->beginBlock(input.data(), out[e].data(), out[e].data() + n, n);
            engines[e]->renderAndFinish();
        }
        // Stops at the first block that differs, since feedback could carry a single wrong bit
        // into later blocks and hide where it began.
        ASSERT_TRUE(sameBits(out[0].data(), out[1].data(), out[0].size())) << "block " << block;
        ASSERT_EQ(engines[0]->tapsInUse(), engines[1]->tapsInUse()) << "block " << block;
        done += n;
    }
}

}  // namespace

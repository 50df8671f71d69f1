// The LV2 plug-in driven through its descriptor as a host drives it, against
// the VST record driven with the same settings: the same echo at any block
// size (0 and sizes that change from block to block included), in place or
// not; port values handed to the effect only when they change; the song's
// tempo followed while sync is on; deactivation silencing the echo; and a run
// that allocates nothing and gives the host its floating-point state back.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "host/AEffect.h"
#include "host/Entry.h"
#include "lv2/StepEchoPlugin.h"
#include "parameters/Parameters.h"
#include "tests/lv2/Lv2Host.h"
#include "tests/reliability/AllocationCounter.h"
#include "tests/support/EffectHarness.h"

namespace {

using lv2test::Instance;
using lv2test::TempoAtom;

constexpr double kRate = 44100.0;

// Quiet noise with two loud hits far enough apart for the detector to re-arm.
std::vector<float> hits(std::size_t length) {
    std::vector<float> input(length, 0.0f);
    unsigned seed = 99;
    for (float& sample : input) {
        seed = seed * 1103515245u + 12345u;
        sample = static_cast<float>(static_cast<int>((seed >> 16) & 0x7fff) - 16384) * 1e-6f;
    }
    for (std::size_t hit : {std::size_t{6000}, std::size_t{50000}})
        for (std::size_t k = 0; k < 1500 && hit + k < length; ++k) {
            const float envelope = k < 512 ? 0.9f : 0.9f * std::exp(-static_cast<float>(k - 512) / 200.0f);
            input[hit + k] += (k % 2 == 0) ? envelope : -envelope;
        }
    return input;
}

// One setting as both front ends get it.
struct Setting {
    std::int32_t parameter;
    float value;
};

const Setting kPattern[] = {
    {kParamStepOn + 1, 1.0f},   {kParamStepOn + 4, 1.0f},    {kParamStepOn + 9, 1.0f},
    {kParamStepPan + 2, 0.1f},  {kParamStepPan + 8, 0.9f},   {kParamStepVolume + 18, 0.8f},
    {kParamFeedback, 0.55f},    {kParamStepLength, 0.3f},    {kParamSampleTime, 0.05f},
    {kParamTempo, 133.3f},      {kParamShuffle, 0.4f},
};

// The VST record as the reference: replacing processing block by block.
struct Reference {
    EffectHarness fx{pulsetrailMain};
    std::vector<float> left, right;

    void set(const Setting& s) { fx.set(s.parameter, s.value); }
    void run(const float* in, std::uint32_t frames) {
        std::vector<float> input(in, in + frames);
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        float* inputs[1] = {input.data()};
        float* outputs[2] = {left.data(), right.data()};
        AEffect* record = fx.effect();
        record->processReplacing(record, inputs, outputs, static_cast<std::int32_t>(frames));
    }
};

StepEchoPlugin& pluginOf(Instance& instance) { return *static_cast<StepEchoPlugin*>(instance.instanceHandle()); }

// Runs both through `input` in blocks whose sizes cycle through `sizes`,
// calling `between(block)` before each; answers how many samples sounded and
// fails at the first sample that differs.
template <class Between>
long compareRuns(Instance& lv2, Reference& vst, const std::vector<float>& input, const std::vector<std::uint32_t>& sizes,
                 bool inPlace, Between between) {
    long sounding = 0;
    std::size_t at = 0;
    for (std::size_t block = 0; at < input.size(); ++block) {
        between(block);
        const std::uint32_t frames =
            static_cast<std::uint32_t>(std::min<std::size_t>(sizes[block % sizes.size()], input.size() - at));
        lv2.run(input.data() + at, frames, inPlace);
        vst.run(input.data() + at, frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
            if (lv2.left[i] != vst.left[i] || lv2.right[i] != vst.right[i]) {
                ADD_FAILURE() << "frame " << at + i << " (block " << block << " of " << frames << "): LV2 "
                              << lv2.left[i] << "/" << lv2.right[i] << ", VST " << vst.left[i] << "/" << vst.right[i];
                return sounding;
            }
            if (lv2.left[i] != 0.0f || lv2.right[i] != 0.0f) ++sounding;
        }
        at += frames;
    }
    return sounding;
}

long compareRuns(Instance& lv2, Reference& vst, const std::vector<float>& input, const std::vector<std::uint32_t>& sizes,
                 bool inPlace = false) {
    return compareRuns(lv2, vst, input, sizes, inPlace, [](std::size_t) {});
}

void setBoth(Instance& lv2, Reference& vst, const Setting& s) {
    lv2.control(s.parameter) = s.value;
    vst.set(s);
}

// Both front ends, running, with the test pattern set.
struct BothWithPattern {
    BothWithPattern() {
        lv2.activate();
        vst.fx.request(effMainsChanged, 0, 1);
        for (const Setting& s : kPattern) setBoth(lv2, vst, s);
    }
    Instance lv2;
    Reference vst;
};

TEST(Lv2Descriptor, AnswersThePluginAtIndexZeroOnly) {
    const LV2_Descriptor* descriptor = lv2_descriptor(0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->URI, kLv2PluginUri);
    EXPECT_EQ(descriptor->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);
    EXPECT_EQ(lv2_descriptor(1), nullptr);
}

TEST(Lv2Instantiate, RefusesRatesThatAreNoRates) {
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1.0e12}) {
        Instance instance(rate);
        EXPECT_FALSE(instance.valid()) << "rate " << rate;
    }
    for (double rate : {8000.0, 44100.0, 48000.0, 192000.0}) {
        Instance instance(rate);
        EXPECT_TRUE(instance.valid()) << "rate " << rate;
    }
}

// Memory that cannot be had leaves the host without an instance (and, under
// the sanitizers, nothing leaked); the next instantiation succeeds.
TEST(Lv2Instantiate, EveryFailedAllocationGivesTheHostNothing) {
    const LV2_Descriptor* descriptor = lv2_descriptor(0);
    const LV2_Feature* none[] = {nullptr};
    allocation::failAllocationAt(0);
    allocation::resetAttemptCount();
    LV2_Handle whole = descriptor->instantiate(descriptor, kRate, "/nowhere/", none);
    ASSERT_NE(whole, nullptr);
    const long attempts = allocation::attemptCount();
    descriptor->cleanup(whole);
    EXPECT_GE(attempts, 8) << "the instance, the effect's engine, its buffers and the programs at the least";
    for (long failing = 1; failing <= attempts; ++failing) {
        allocation::failAllocationAt(failing);
        EXPECT_EQ(descriptor->instantiate(descriptor, kRate, "/nowhere/", none), nullptr) << "allocation " << failing;
        EXPECT_EQ(constructionFailed, 0) << "the flag is left clear for the next instance";
    }
    allocation::failAllocationAt(0);
    LV2_Handle again = descriptor->instantiate(descriptor, kRate, "/nowhere/", none);
    EXPECT_NE(again, nullptr);
    if (again != nullptr) descriptor->cleanup(again);
}

// Any block size, 0 included, sizes changing from block to block, and port
// changes between blocks: what the VST record renders with the same writes.
TEST(Lv2Processing, EqualsTheVstRecordAtAnyBlockSize) {
    const std::vector<float> input = hits(120000);
    const std::vector<std::vector<std::uint32_t>> sizeCycles = {
        {512}, {64}, {4096}, {0, 256, 0, 0, 1000, 1, 2, 333, 2048}, {1024, 17, 0, 511, 8192}};
    for (const auto& sizes : sizeCycles) {
        BothWithPattern both;
        Instance& lv2 = both.lv2;
        Reference& vst = both.vst;
        const long sounding = compareRuns(lv2, vst, input, sizes, false, [&](std::size_t block) {
            if (block == 40) setBoth(lv2, vst, {kParamFeedback, 0.2f});
            if (block == 41) setBoth(lv2, vst, {kParamStepOn + 6, 1.0f});
            if (block == 90) setBoth(lv2, vst, {kParamStepLength, 0.7f});
        });
        EXPECT_GT(sounding, 10000) << "block sizes starting " << sizes.front() << ": the echo must sound";
    }
}

TEST(Lv2Processing, InPlaceEqualsTheVstRecord) {
    BothWithPattern both;
    EXPECT_GT(compareRuns(both.lv2, both.vst, hits(100000), {256, 100, 0, 700}, true), 10000);
}

// Only a changed value goes to the effect: the first run hands every port over,
// later runs only what the host changed (the step length's and the tempo's
// writes can clear the echo, so a repeated one would cut it off).
TEST(Lv2Ports, HandsTheEffectOnlyWhatChanged) {
    Instance lv2;
    lv2.activate();
    StepEchoPlugin& plugin = pluginOf(lv2);
    const std::vector<float> silence(256, 0.0f);
    lv2.run(silence.data(), 256);
    EXPECT_EQ(plugin.valuesHandedOver(), lv2ports::kParameterPortCount);
    for (int i = 0; i < 20; ++i) lv2.run(silence.data(), 256);
    EXPECT_EQ(plugin.valuesHandedOver(), lv2ports::kParameterPortCount);
    lv2.control(kParamStepLength) = 0.25f;
    lv2.control(kParamStepOn + 3) = 1.0f;
    lv2.run(silence.data(), 256);
    lv2.run(silence.data(), 256);
    EXPECT_EQ(plugin.valuesHandedOver(), lv2ports::kParameterPortCount + 2);
    EXPECT_EQ(plugin.effectValue(kParamStepLength), 0.25f);
    // Not a number is a value like any other: handed over once, and the effect clamps it.
    lv2.control(kParamFeedback) = std::numeric_limits<float>::quiet_NaN();
    lv2.run(silence.data(), 256);
    lv2.run(silence.data(), 256);
    EXPECT_EQ(plugin.valuesHandedOver(), lv2ports::kParameterPortCount + 3);
    EXPECT_EQ(plugin.effectValue(kParamFeedback), 0.0f);
    // The song's tempo told again and again is handed over once.
    lv2.tellPosition(140.0);
    for (int i = 0; i < 5; ++i) lv2.run(silence.data(), 256);
    EXPECT_EQ(plugin.valuesHandedOver(), lv2ports::kParameterPortCount + 4);
}

// The tempo the effect plays with sync on and the song's tempo told: clamped
// to 50..250 and rounded to a tenth, as a write of the BPM setting is.
TEST(Lv2Sync, FollowsTheSongTempoAsTheBpmSettingTakesIt) {
    struct Case {
        double told;
        TempoAtom as;
        float plays;
    };
    const Case cases[] = {
        {137.5, TempoAtom::asFloat, 137.5f},  {137.54, TempoAtom::asDouble, 137.5f},
        {137.56, TempoAtom::asFloat, 137.6f}, {96.0, TempoAtom::asInt, 96.0f},
        {174.0, TempoAtom::asLong, 174.0f},   {300.0, TempoAtom::asFloat, 250.0f},
        {20.0, TempoAtom::asDouble, 50.0f},
    };
    const std::vector<float> silence(128, 0.0f);
    for (const Case& c : cases) {
        Instance lv2;
        lv2.activate();
        lv2.tellPosition(c.told, c.as);
        lv2.run(silence.data(), 128);
        lv2.clearEvents();
        lv2.run(silence.data(), 128);
        EXPECT_EQ(pluginOf(lv2).effectValue(kParamTempo), c.plays) << "told " << c.told;
        EXPECT_EQ(lv2.control(kParamTempo), 120.0f) << "the BPM port stays the user's";
    }
}

TEST(Lv2Sync, TheBpmPortRulesWithoutASongTempo) {
    const std::vector<float> silence(128, 0.0f);
    Instance lv2;
    lv2.activate();
    lv2.control(kParamTempo) = 101.3f;
    lv2.tellPosition(137.5);
    lv2.run(silence.data(), 128);
    EXPECT_EQ(pluginOf(lv2).effectValue(kParamTempo), 137.5f);
    // Sync off gives the BPM port's tempo back; on again, the song's.
    lv2.clearEvents();
    lv2.sync = 0.0f;
    lv2.run(silence.data(), 128);
    EXPECT_EQ(pluginOf(lv2).effectValue(kParamTempo), 101.3f);
    lv2.sync = 1.0f;
    lv2.run(silence.data(), 128);
    EXPECT_EQ(pluginOf(lv2).effectValue(kParamTempo), 137.5f);
    // A position without a tempo: the song has none, the BPM port rules.
    lv2.tellPosition(0.0, TempoAtom::none);
    lv2.run(silence.data(), 128);
    EXPECT_EQ(pluginOf(lv2).effectValue(kParamTempo), 101.3f);
    // Tempi that are no tempi are not followed.
    for (double told : {0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        lv2.tellPosition(told, TempoAtom::asDouble);
        lv2.run(silence.data(), 128);
        EXPECT_EQ(pluginOf(lv2).effectValue(kParamTempo), 101.3f) << "told " << told;
    }
}

TEST(Lv2Sync, WithoutUridMapTheBpmPortRules) {
    const std::vector<float> silence(128, 0.0f);
    Instance lv2(kRate, false);
    ASSERT_TRUE(lv2.valid());
    lv2.activate();
    lv2.tellPosition(137.5);
    lv2.run(silence.data(), 128);
    EXPECT_EQ(pluginOf(lv2).effectValue(kParamTempo), 120.0f);
}

// Heard, not only read back: with the song at 137.5 BPM the echo is the VST
// record's at a BPM setting of 137.5.
TEST(Lv2Sync, TheEchoPlaysAtTheSongTempo) {
    BothWithPattern both;
    both.vst.set({kParamTempo, 137.5f});
    both.lv2.tellPosition(137.5);
    EXPECT_GT(compareRuns(both.lv2, both.vst, hits(100000), {512}), 10000);
}

// Deactivating and activating again does to the echo what suspending and
// resuming the VST record does.
TEST(Lv2Lifecycle, DeactivationClearsAsASuspendDoes) {
    const std::vector<float> input = hits(100000);
    BothWithPattern both;
    Instance& lv2 = both.lv2;
    Reference& vst = both.vst;
    EXPECT_GT(compareRuns(lv2, vst, std::vector<float>(input.begin(), input.begin() + 20000), {512}), 1000);
    lv2.deactivate();
    lv2.activate();
    vst.fx.request(effMainsChanged, 0, 0);
    vst.fx.request(effMainsChanged, 0, 1);
    // Silence until the second hit (at 50000) starts an echo of its own.
    const std::vector<float> beforeSecondHit(input.begin() + 20000, input.begin() + 49664);
    EXPECT_EQ(compareRuns(lv2, vst, beforeSecondHit, {512}), 0);
    EXPECT_GT(compareRuns(lv2, vst, std::vector<float>(input.begin() + 49664, input.end()), {512}), 1000);
}

// The rate comes from instantiate: at 48 kHz the echo is the VST record's
// told 48 kHz before it resumes.
TEST(Lv2Processing, RunsAtTheRateItWasInstantiatedWith) {
    Instance lv2(48000.0);
    lv2.activate();
    Reference vst;
    vst.fx.request(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    vst.fx.request(effMainsChanged, 0, 1);
    for (const Setting& s : kPattern) setBoth(lv2, vst, s);
    EXPECT_GT(compareRuns(lv2, vst, hits(120000), {480}), 10000);
}

TEST(Lv2AudioPath, AllocatesNothing) {
    if (!allocationcount::available()) GTEST_SKIP() << "built with a sanitizer, which brings its own allocator";
    const std::vector<float> input = hits(120000);
    Instance lv2;
    lv2.activate();
    for (const Setting& s : kPattern) lv2.control(s.parameter) = s.value;
    lv2.run(input.data(), 512);
    long calls = 0;
    long sounding = 0;
    for (std::size_t at = 512, block = 0; at + 512 <= input.size(); at += 512, ++block) {
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), 512, lv2.prepared());
        // The song's tempo told every few blocks; after both hits have sounded
        // a new tempo, a new step length and sync off, whose writes clear.
        if (block % 7 == 0) lv2.tellPosition(block < 200 ? 137.5 : 140.0);
        if (block % 7 == 1) lv2.clearEvents();
        if (block == 205) lv2.control(kParamStepLength) = 0.6f;
        if (block == 210) lv2.sync = 0.0f;
        allocationcount::Scope scope;
        const std::uint32_t frames = static_cast<std::uint32_t>(block % 3) * 256;
        lv2.runPrepared(frames);
        calls += scope.calls();
        for (std::uint32_t i = 0; i < frames; ++i) sounding += lv2.left[i] != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(calls, 0);
    EXPECT_GT(sounding, 1000) << "the echo must have sounded, or the count proves little";
}

// A host that unmasks invalid and rounds toward zero gets exactly its own
// state back from every call, and no trap from not-a-number port values.
TEST(Lv2Guard, GivesTheHostItsFloatingPointStateBack) {
    const std::vector<float> input = hits(8192);
    Instance lv2;
    const unsigned int saved = _mm_getcsr();
    // Invalid unmasked (bit 7 clear), the others masked, rounding toward zero.
    const unsigned int host = (0x1f80u & ~0x0080u) | 0x6000u;
    _mm_setcsr(host);
    lv2.activate();
    lv2.control(kParamFeedback) = std::numeric_limits<float>::quiet_NaN();
    lv2.control(kParamTempo) = std::numeric_limits<float>::quiet_NaN();
    lv2.sync = std::numeric_limits<float>::quiet_NaN();
    lv2.tellPosition(std::numeric_limits<double>::quiet_NaN(), TempoAtom::asDouble);
    lv2.run(input.data(), 4096);
    lv2.run(input.data() + 4096, 4096);
    lv2.deactivate();
    const unsigned int after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after, host);
}

}  // namespace

// The report of each block's onset and booked taps that our own hosts ask for
// (base/BlockEvents.h): only the exact request answers it, the engine writes
// nothing until a host asks, and what it reports is what its engine did,
// block by block: the same as a second engine of the same settings, fed the
// same blocks, sees of itself, at every rate and block length.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/BlockEvents.h"
#include "engine/OnsetDetector.h"
#include "engine/PatternState.h"
#include "engine/TapScheduler.h"
#include "parameters/Parameters.h"
#include "tests/reliability/ReliabilitySupport.h"

namespace {

using reliability::Instance;

// The answer comes back as an integer that holds the report's address, or 0 when refused, which
// turns into null here; hence the callers' null check. The tests ask once and read the same report
// after later blocks, as the engine rewrites it in place.
const PtBlockEvents* askForReport(Instance& instance) {
    return reinterpret_cast<const PtBlockEvents*>(
        instance.request(kPrivateRequest, kBlockEventsKey, kBlockEventsVersion));
}

TEST(BlockEvents, OnlyTheExactRequestAnswersTheReport) {
    Instance instance;
    ASSERT_NE(instance.record(), nullptr);
    const struct {
        const char* what;
        std::int32_t index;
        VstIntPtr value;
    } refused[] = {{"no key", 0, kBlockEventsVersion},
                   {"the next version", kBlockEventsKey, kBlockEventsVersion + 1},
                   {"version 0", kBlockEventsKey, 0},
                   {"another key", kBlockEventsKey + 1, kBlockEventsVersion},
                   {"the key as the version", kBlockEventsVersion, kBlockEventsKey}};
    // The refusals come before the first valid request, so a refused one is tried while no report
    // has yet been asked for.
    for (const auto& request : refused)
        EXPECT_EQ(instance.request(kPrivateRequest, request.index, request.value), 0) << request.what;
    const PtBlockEvents* report = askForReport(instance);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->size, sizeof(PtBlockEvents));
    EXPECT_EQ(report->version, kBlockEventsVersion);
    // Asked again, the same report.
    EXPECT_EQ(askForReport(instance), report);
}

// A kick on every beat at 120 BPM and 44.1 kHz, and a block of 512.
std::vector<float> kicks(std::size_t beats) {
    // 44100 samples a second * 60 / 120 beats a minute = 22050 samples from one kick to the next.
    return reliability::evenDrumTrack(beats, 22050);
}

TEST(BlockEvents, TheEngineWritesNothingUntilAHostAsks) {
    Instance instance;
    ASSERT_NE(instance.record(), nullptr);
    reliability::plainPattern(instance);
    const std::vector<float> track = kicks(8);
    std::vector<float> left(512), right(512);
    for (std::size_t at = 0; at + 512 <= track.size(); at += 512)
        instance.process(track.data() + at, left.data(), right.data(), 512);
    // Taps in use prove that onsets fired and were booked in these blocks. Without this check the
    // zeros below could just mean that nothing had happened.
    ASSERT_GT(reliability::schedulerOf(instance.record()).tapsInUse(), 0);

    const PtBlockEvents* report = askForReport(instance);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->frames, 0);
    EXPECT_EQ(report->tapCount, 0);
    // Its first block is the first it counts.
    instance.process(track.data(), left.data(), right.data(), 300);
    // The start is counted from the first block after the request, not from the engine's own
    // position, which has already moved on by the whole track.
    EXPECT_EQ(report->blockStart, 0);
    EXPECT_EQ(report->frames, 300);
    instance.process(track.data() + 300, left.data(), right.data(), 212);
    EXPECT_EQ(report->blockStart, 300);
    EXPECT_EQ(report->frames, 212);
}

// What one block did, as the report tells it or as a second engine finds it.
struct BlockFacts {
    std::int64_t start = 0;
    bool onset = false;
    // SecondEngine fills level and threshold only for a block with an onset, so in other blocks
    // the comparison expects 0 for both from the report.
    float level = 0.0f;
    float threshold = 0.0f;
    std::vector<PtBookedTap> taps;

    // Floats are compared exactly, without a tolerance: both engines should do the same arithmetic
    // on the same input, so a difference in the last bit counts as a failure. The order of the
    // taps counts too.
    bool operator==(const BlockFacts& other) const {
        if (start != other.start || onset != other.onset || level != other.level || threshold != other.threshold ||
            taps.size() != other.taps.size())
            return false;
        for (std::size_t k = 0; k < taps.size(); ++k)
            if (taps[k].step != other.taps[k].step || taps[k].offset != other.taps[k].offset ||
                taps[k].gain != other.taps[k].gain || taps[k].pan != other.taps[k].pan)
                return false;
        return true;
    }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of BlockFacts.
void PrintTo(const BlockFacts& facts, std::ostream* out) {
    *out << "block at " << facts.start << (facts.onset ? ", onset " : ", no onset ") << facts.level << "/"
         << facts.threshold;
    for (const PtBookedTap& tap : facts.taps)
        *out << ", step " << tap.step << " +" << tap.offset << " gain " << tap.gain << " pan " << tap.pan;
}

// Copies the taps out, because the next block overwrites the report. Only the first tapCount
// entries belong to this block.
BlockFacts factsOf(const PtBlockEvents& report) {
    BlockFacts facts{report.blockStart, report.onset != 0, report.level, report.threshold, {}};
    facts.taps.assign(report.taps, report.taps + report.tapCount);
    return facts;
}

// A second engine at the instance's parameter values, which sees its onsets
// by its detector turning and its taps in the scheduler's list: the newly
// booked ones are the last in use, booked from the last active step down.
class SecondEngine {
public:
    // Reads the parameters once, so the instance must have all its settings before this runs;
    // later changes are not followed. Values are taken from the instance rather than from the
    // test's table, which also brings over those the test leaves alone, such as volumes and pans.
    SecondEngine(Instance& instance, float rate) : pattern(rate) {
        for (int i = 0; i < kStepCount; ++i) {
            pattern.setStepOn(i, instance.get(kParamStepOn + i));
            // Volume and pan parameters lie two apart from step to step, unlike the on switches:
            // for i = 3 the volume is at kParamStepVolume + 6.
            pattern.setStepVolume(i, instance.get(kParamStepVolume + 2 * i));
            pattern.setStepPan(i, instance.get(kParamStepPan + 2 * i));
        }
        pattern.setStepLength(instance.get(kParamStepLength));
        pattern.setTempoBpm(instance.get(kParamTempo));
        pattern.setSampleTime(instance.get(kParamSampleTime));
        pattern.setFeedback(instance.get(kParamFeedback));
        pattern.setSensitivity(instance.get(kParamSensitivity));
        pattern.setShuffle(instance.get(kParamShuffle));
        scheduler = std::make_unique<TapScheduler>(&pattern, rate);
        // These three are handed to the scheduler separately, read back from the pattern, so they
        // must follow the pattern's setters above.
        scheduler->setFeedback(pattern.feedback());
        scheduler->setSensitivity(pattern.sensitivity());
        scheduler->setDelayDistance(static_cast<float>(pattern.stepLengthSamples()));
    }

    // Books the block with beginBlock, looks at the scheduler, then renders. The look has to come
    // in between: usedBefore tells old nodes from new ones only while the list still holds the old
    // ones in front.
    BlockFacts run(const float* input, std::int32_t frames) {
        BlockFacts facts;
        facts.start = position;
        left.assign(static_cast<std::size_t>(frames), 0.0f);
        right.assign(static_cast<std::size_t>(frames), 0.0f);
        // An onset is the detector's turn from untriggered to triggered within beginBlock. One
        // that was already triggered, as in a running capture, does not count again.
        const bool wasTriggered = scheduler->onsetDetector().triggered() != 0;
        const int usedBefore = scheduler->tapsInUse();
        scheduler->beginBlock(input, left.data(), right.data(), frames);
        if (!wasTriggered && scheduler->onsetDetector().triggered() != 0) {
            facts.onset = true;
            facts.level = OnsetDetector::blockLevel(input, frames);
            facts.threshold = scheduler->onsetDetector().armThreshold();
            std::vector<int> steps;
            // Lists the active steps in booking order, so that the k-th new node belongs to the
            // k-th entry. For "x.x.x.x.x.x.x.x." that is 14, 12, down to 0, and the first new tap
            // is reported as step 15, since reported steps count from 1.
            for (int step = kStepCount - 1; step >= 0; --step)
                if (pattern.stepOn(step) != 0.0f) steps.push_back(step);
            // May be less than the number of active steps when the pool fills up: with 96 of 100
            // nodes in use and 16 steps on, 4 taps are booked, for steps 16 to 13, and the lower
            // steps get none.
            const int fresh = scheduler->tapsInUse() - usedBefore;
            const TapEvent* node = scheduler->firstTap();
            for (int i = 0; i < usedBefore; ++i) node = node->next;
            for (int k = 0; k < fresh; ++k, node = node->next) {
                std::int32_t offset = node->start - scheduler->blockStart();
                // Positions wrap at the modulus, so a tap may start at a smaller number than its
                // block. With a modulus of 1,000,000,000, a block at 999,999,900 and a tap at 100
                // give -999,999,800, which becomes 200.
                if (offset < 0) offset += TapScheduler::kWrapModulus;
                facts.taps.push_back({steps[static_cast<std::size_t>(k)] + 1, offset, node->gain, node->pan});
            }
        }
        // Runs for blocks without an onset too, as earlier taps go on sounding. It takes no
        // buffers, so those given to beginBlock must stay in place until here.
        scheduler->renderAndFinish();
        position += frames;
        return facts;
    }

private:
    // Declared before the scheduler, which holds a pointer to it, so that it is destroyed after
    // it.
    PatternState pattern;
    std::unique_ptr<TapScheduler> scheduler;
    std::vector<float> left, right;
    std::int64_t position = 0;
};

// Kicks at uneven times, some close enough to fall in a running capture,
// with a little noise between.
std::vector<float> unevenKicks(float rate, double seconds) {
    // The fixed seed gives the same gaps in seconds at each rate: the first kick, at 0.01 s, is
    // sample 441 at 44.1 kHz and 960 at 96 kHz.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> gap(0.04, 0.5);
    std::vector<std::size_t> hits;
    for (double t = 0.01; t < seconds; t += gap(random)) hits.push_back(static_cast<std::size_t>(t * rate));
    std::vector<float> track = reliability::drumTrack(static_cast<std::size_t>(seconds * rate), hits);
    std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
    for (float& sample : track) sample += noise(random);
    return track;
}

TEST(BlockEvents, TheReportIsWhatTheEngineDidInEveryBlock) {
    const struct {
        const char* what;
        // One character per step, 'x' for on; the loop below reads kStepCount of them.
        const char* steps;
        float sensitivity, sampleTime, shuffle, feedback, tempo;
    } patterns[] = {
        {"every other step", "x.x.x.x.x.x.x.x.", 0.02f, 0.2f, 0.0f, 0.5f, 120.0f},
        {"every step, shuffled", "xxxxxxxxxxxxxxxx", 0.0f, 0.05f, 0.6f, 0.3f, 97.3f},
        // Onsets that book more taps than the pool holds.
        {"every step, the pool full", "xxxxxxxxxxxxxxxx", 0.0f, 0.02f, 0.0f, 1.0f, 50.0f},
        {"no step on", "................", 0.1f, 0.5f, 0.0f, 0.0f, 250.0f},
    };
    int onsets = 0;
    int taps = 0;
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        const std::vector<float> track = unevenKicks(rate, 6.0);
        for (const auto& pattern : patterns) {
            for (std::int32_t block : {64, 333, 512, 4096}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << pattern.what << ", block " << block);
                Instance instance;
                ASSERT_NE(instance.record(), nullptr);
                instance.request(effMainsChanged, 0, 0);
                instance.request(effSetSampleRate, 0, 0, nullptr, rate);
                // The rate is set while the effect is suspended, and the parameters follow after
                // it resumes.
                instance.request(effMainsChanged, 0, 1);
                for (int i = 0; i < kStepCount; ++i) instance.set(kParamStepOn + i, pattern.steps[i] == 'x' ? 1.0f : 0.0f);
                instance.set(kParamSensitivity, pattern.sensitivity);
                instance.set(kParamSampleTime, pattern.sampleTime);
                instance.set(kParamShuffle, pattern.shuffle);
                instance.set(kParamFeedback, pattern.feedback);
                instance.set(kParamTempo, pattern.tempo);
                // Asked for before the first block, so that the report's start counts from 0
                // together with the second engine's position.
                const PtBlockEvents* report = askForReport(instance);
                ASSERT_NE(report, nullptr);
                SecondEngine second(instance, rate);
                std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
                // Whole blocks only; a shorter rest at the end of the track is left out.
                for (std::size_t at = 0; at + static_cast<std::size_t>(block) <= track.size();
                     at += static_cast<std::size_t>(block)) {
                    instance.process(track.data() + at, left.data(), right.data(), block);
                    const BlockFacts expected = second.run(track.data() + at, block);
                    // Stops at the first difference, since engines that have parted would go on to
                    // differ in later blocks as well.
                    ASSERT_EQ(factsOf(*report), expected);
                    EXPECT_EQ(report->frames, block);
                    onsets += expected.onset ? 1 : 0;
                    taps += static_cast<int>(expected.taps.size());
                }
            }
        }
    }
    // The cases fire, and book, a good many.
    EXPECT_GT(onsets, 300);
    // Summed over 3 rates, 4 patterns and 4 block lengths, 48 runs, of which the 12 with no step
    // on add no taps. The bounds keep the comparison from passing on empty reports.
    EXPECT_GT(taps, 3000) << taps;
}

}  // namespace

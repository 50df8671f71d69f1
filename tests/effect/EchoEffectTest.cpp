// The effect driven directly, as a front end without the record drives it: the
// same sound as the plug-in driven through its record, the state as bank
// bytes, and what its listener hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect/EchoEffect.h"
#include "effect/PresetFile.h"
#include "host/Entry.h"
#include "host/StepDelay.h"
#include "parameters/Parameters.h"
#include "tests/support/EffectHarness.h"

namespace {

// Holds the value exactly as handed over, before clamping, so one list can be played into several
// effects and a recorded edit can be compared with what was written.
struct Write {
    std::int32_t index;
    float value;
};

// A busy setting: panned, shuffled steps, feedback, a step length that is not
// the default, and values out of range that the engine clamps.
const std::vector<Write> kBusySetting = {
    {kParamStepOn + 0, 1.0f},  {kParamStepOn + 3, 1.0f},   {kParamStepOn + 6, 1.0f},   {kParamStepOn + 9, 0.7f},
    {kParamStepOn + 13, 1.0f}, {kParamStepPan + 6, 0.1f},  {kParamStepPan + 26, 1.4f}, {kParamStepVolume + 12, 0.9f},
    {kParamFeedback, 0.62f},   {kParamShuffle, 0.4f},      {kParamStepLength, 0.3f},   {kParamTempo, 133.3f},
    {kParamSampleTime, 0.05f}, {kParamSensitivity, -0.5f}, {kParamSelection, 33.0f},
};

// Hits of decaying noise, one every 0.7 s, after a quiet start.
std::vector<float> hits(std::size_t length) {
    // The noise starts from a fixed seed, so the same length gives the same samples on each call.
    // It runs on from hit to hit, so the bursts differ from one another. For 3 * 44100 samples the
    // hits start at 6000, 36870, 67740, 98610 and 129480.
    std::vector<float> input(length, 0.0f);
    std::uint32_t noise = 12345;
    for (std::size_t hit = 6000; hit < length; hit += 30870)
        for (std::size_t k = 0; k < 2000 && hit + k < length; ++k) {
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly: 0 to 16777215 divided by 8388608 gives 0 to
            // just under 2, and subtracting 1 centres the noise on zero, from -1 up to but not
            // including 1.
            const float white = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
            // The level falls to about 0.37 after 400 samples and to under 0.01 by the end of the
            // burst at 2000, so cutting it there leaves no loud edge.
            input[hit + k] = white * std::exp(-static_cast<float>(k) / 400.0f);
        }
    return input;
}

struct Stereo {
    std::vector<float> left, right;
};

// The effect's own blocks: accumulating onto `preset`, or replacing.
Stereo processDirectly(EchoEffect& effect, const std::vector<float>& input, int block, bool replacing, float preset) {
    // Both outputs start filled with `preset`, so accumulating has something to add to and
    // replacing has something it must overwrite.
    Stereo out{std::vector<float>(input.size(), preset), std::vector<float>(input.size(), preset)};
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(block)) {
        // The last block is shortened to what is left: 132300 samples in blocks of 512 make 258
        // full blocks and one of 204. Without this the effect would run past the end of the
        // vectors.
        const auto n = static_cast<std::int32_t>(std::min(input.size() - start, static_cast<std::size_t>(block)));
        if (replacing)
            effect.processReplacing(&input[start], &out.left[start], &out.right[start], n);
        else
            effect.processAccumulating(&input[start], &out.left[start], &out.right[start], n);
    }
    return out;
}

// Cuts the input into the same blocks as processDirectly, so the two results can be compared
// sample for sample.
Stereo processThroughRecord(AEffect* record, const std::vector<float>& input, int block, bool replacing, float preset) {
    Stereo out{std::vector<float>(input.size(), preset), std::vector<float>(input.size(), preset)};
    // The record's calls take pointers to non-const samples, so they get a copy and the caller's
    // input stays const.
    std::vector<float> in(input);
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(block)) {
        const auto n = static_cast<std::int32_t>(std::min(input.size() - start, static_cast<std::size_t>(block)));
        // The record takes arrays of channel pointers: one input and two outputs, each moved on to
        // the start of this block.
        float* inputs[1] = {&in[start]};
        float* outputs[2] = {&out.left[start], &out.right[start]};
        if (replacing)
            record->processReplacing(record, inputs, outputs, n);
        else
            record->process(record, inputs, outputs, n);
    }
    return out;
}

TEST(EchoEffectDirectly, SoundsAsThePluginDrivenThroughItsRecord) {
    const std::vector<float> input = hits(3 * 44100);
    struct Case {
        int block;
        bool replacing;
        float preset;
    };
    // Block lengths that do and do not divide the input's rhythm evenly, in both modes. The
    // presets other than zero would show a path that adds where it should replace, or the reverse.
    for (const Case c :
         {Case{512, false, 0.0f}, Case{512, false, 0.25f}, Case{77, true, 0.5f}, Case{4096, true, 0.0f}}) {
        EchoEffect direct(44100.0f);
        ASSERT_TRUE(direct.isComplete());
        EffectHarness plugin(pulsetrailMain);
        ASSERT_NE(plugin.effect(), nullptr);
        // Both sides get the raw values in the same order, including those out of range, so
        // clamping has to agree as well.
        for (const Write& w : kBusySetting) {
            direct.writeParameter(w.index, w.value);
            plugin.set(w.index, w.value);
        }
        const Stereo a = processDirectly(direct, input, c.block, c.replacing, c.preset);
        const Stereo b = processThroughRecord(plugin.effect(), input, c.block, c.replacing, c.preset);
        EXPECT_TRUE(a.left == b.left && a.right == b.right) << "block " << c.block << (c.replacing ? " replacing" : "");
        // Guards against an empty comparison: if the left output had been left just as it was
        // filled, every sample would still equal `preset` and the count would equal the size.
        EXPECT_NE(std::count(a.left.begin(), a.left.end(), c.preset), static_cast<long>(a.left.size()));
        for (std::int32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(direct.readParameter(i), plugin.get(i)) << i;
    }
}

// What the tool writes for a bank: every program as selecting it through the
// record gives it, the current one as it is now.
std::vector<preset::Program> bankThroughRecord(EffectHarness& plugin) {
    // The current program is captured before any other is selected, because selecting replays
    // stored settings and the selection as it is now would be lost. The plug-in is not put back
    // afterwards: with 6 current, it ends on program 7.
    const auto current = static_cast<std::int32_t>(plugin.request(effGetProgram));
    std::vector<preset::Program> bank(kProgramCount);
    auto capture = [&](std::int32_t p) {
        char name[32] = {};
        plugin.request(effGetProgramName, 0, 0, name);
        bank[static_cast<std::size_t>(p)].name = name;
        for (std::int32_t i = 0; i < kParameterCount; ++i)
            bank[static_cast<std::size_t>(p)].values.push_back(plugin.get(i));
    };
    capture(current);
    for (std::int32_t p = 0; p < kProgramCount; ++p) {
        // Already captured; a second capture would replace the live values' place in the bank by
        // appending another full set behind them.
        if (p == current) continue;
        plugin.request(effSetProgram, 0, p);
        capture(p);
    }
    return bank;
}

// Programs 1 and 6 edited, program 6 current with its selection moved.
template <class Select, class Set, class Rename>
void editPrograms(Select&& select, Set&& set, Rename&& rename) {
    // The same script runs against the direct effect and the plug-in, each through its own three
    // callbacks. Selecting comes first in each half, since writes and names go to the current
    // program. It leaves program 6 current.
    select(1);
    for (const Write& w : kBusySetting) set(w.index, w.value);
    rename("Busy one");
    select(6);
    set(kParamStepOn + 2, 1.0f);
    set(kParamTempo, 300.0f);  // kept as 300 in the program, reads 250
    set(kParamFeedback, std::nanf(""));
    set(kParamSelection, 55.0f);
    rename("A name of twenty-three!");
}

TEST(EchoEffectState, SavesWhatTheToolReadsThroughTheRecordAndTheCurrentProgram) {
    EchoEffect direct(44100.0f);
    EffectHarness plugin(pulsetrailMain);
    char name[32];
    editPrograms([&](std::int32_t p) { direct.selectProgram(p); },
                 [&](std::int32_t i, float v) { direct.writeParameter(i, v); },
                 [&](const char* text) { direct.renameProgram(text); });
    editPrograms([&](std::int32_t p) { plugin.request(effSetProgram, 0, p); },
                 [&](std::int32_t i, float v) { plugin.set(i, v); },
                 [&](const char* text) {
                     // The longest name used here has 23 characters, 24 bytes with its terminator,
                     // and so fits the 32 of the array.
                     std::strcpy(name, text);
                     plugin.request(effSetProgramName, 0, 0, name);
                 });
    const std::vector<std::uint8_t> saved = direct.saveState();
    ASSERT_EQ(saved.size(), preset::kBankFileBytes);
    // The 6 is passed by hand, as the plug-in itself has moved on by now. Comparing bytes rather
    // than floats means even a NaN would have to match bit for bit.
    EXPECT_EQ(saved, preset::bankFile(bankThroughRecord(plugin), 6));

    const preset::ParseResult read = preset::parsePresetFile(saved.data(), saved.size());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.contents.currentProgram, 6);
    EXPECT_EQ(read.contents.programs[6].values[kParamSelection], 55.0f);  // as it is now
    EXPECT_EQ(read.contents.programs[6].values[kParamTempo], 250.0f);
    EXPECT_EQ(read.contents.programs[1].values[kParamSelection], 16.0f);  // as selecting it gives it
    // The step was written as 0.7 and is saved as off: the bank holds what a read returns, not
    // what was written.
    EXPECT_EQ(read.contents.programs[1].values[kParamStepOn + 9], 0.0f);
    EXPECT_EQ(read.contents.programs[1].name, "Busy one");
    EXPECT_EQ(read.contents.programs[6].name, "A name of twenty-three!");
}

TEST(EchoEffectState, ARestoredStateSoundsAndSavesAsTheOriginal) {
    EchoEffect original(44100.0f);
    editPrograms([&](std::int32_t p) { original.selectProgram(p); },
                 [&](std::int32_t i, float v) { original.writeParameter(i, v); },
                 [&](const char* text) { original.renameProgram(text); });
    // Program 1 is made current so that the restored index differs from the 0 a new effect starts
    // with.
    original.selectProgram(1);
    const std::vector<std::uint8_t> saved = original.saveState();

    EchoEffect restored(44100.0f);
    std::string why;
    ASSERT_TRUE(restored.restoreState(saved.data(), saved.size(), &why)) << why;
    EXPECT_EQ(restored.currentProgramIndex(), 1);
    EXPECT_EQ(restored.saveState(), saved);
    char a[EchoEffect::kProgramNameBytes], b[EchoEffect::kProgramNameBytes];
    original.copyProgramName(a);
    restored.copyProgramName(b);
    EXPECT_STREQ(a, b);
    // Suspending clears the original's echo, so both effects start the render from the same empty
    // state.
    original.suspend();
    const std::vector<float> input = hits(2 * 44100);
    const Stereo x = processDirectly(original, input, 256, true, 0.0f);
    const Stereo y = processDirectly(restored, input, 256, true, 0.0f);
    EXPECT_TRUE(x.left == y.left && x.right == y.right);

    // A program file goes into the current program alone.
    preset::Program program{"Only this one", std::vector<float>(kParameterCount, 0.0f)};
    program.values[kParamTempo] = 90.0f;
    program.values[kParamStepOn + 4] = 1.0f;
    const std::vector<std::uint8_t> file = preset::programFile(program);
    // Moves off program 1 first, so that the file lands in program 3 and program 1 can then be
    // checked as untouched.
    restored.selectProgram(3);
    ASSERT_TRUE(restored.restoreState(file.data(), file.size()));
    EXPECT_EQ(restored.currentProgramIndex(), 3);
    EXPECT_EQ(restored.readParameter(kParamTempo), 90.0f);
    EXPECT_EQ(restored.readParameter(kParamStepOn + 4), 1.0f);
    restored.selectProgram(1);
    EXPECT_EQ(restored.readParameter(kParamTempo), original.readParameter(kParamTempo));
}

TEST(EchoEffectState, RefusesWhatIsNotItsOwnAndChangesNothing) {
    EchoEffect effect(44100.0f);
    effect.selectProgram(2);
    effect.writeParameter(kParamFeedback, 0.8f);
    const std::vector<std::uint8_t> before = effect.saveState();
    std::vector<std::uint8_t> bytes = before;
    // One flipped bit is enough, as the id has to match exactly; the rest of the bank stays valid,
    // so the refusal can only come from the id.
    bytes[19] ^= 1;  // another plug-in's id
    std::string why;
    EXPECT_FALSE(effect.restoreState(bytes.data(), bytes.size(), &why));
    EXPECT_NE(why.find("not Pulsetrail's 'NoEf'"), std::string::npos) << why;
    // Starts again from the good bytes, so the missing last byte is the only thing wrong this
    // time.
    bytes = before;
    bytes.pop_back();
    EXPECT_FALSE(effect.restoreState(bytes.data(), bytes.size(), &why));
    EXPECT_NE(why.find("cut short"), std::string::npos) << why;
    EXPECT_FALSE(effect.restoreState(nullptr, 0));
    // Compared after all three refusals: a restore that had applied part of the data before
    // failing would show up here.
    EXPECT_EQ(effect.saveState(), before);
    EXPECT_EQ(effect.currentProgramIndex(), 2);
}

// Saving reads the other programs without selecting them: the echo that is
// ringing goes on as if nothing had been asked.
TEST(EchoEffectState, SavingLeavesTheEchoAlone) {
    // The last hit starts at sample 67740 and ends 2000 later, within the 88200 played, so its
    // echo is still due when the state is saved.
    const std::vector<float> input = hits(2 * 44100);
    const std::vector<float> quiet(44100, 0.0f);
    EchoEffect saving(44100.0f), untouched(44100.0f);
    for (EchoEffect* effect : {&saving, &untouched}) {
        effect->selectProgram(4);
        for (const Write& w : kBusySetting) effect->writeParameter(w.index, w.value);
        processDirectly(*effect, input, 512, true, 0.0f);
    }
    EXPECT_EQ(saving.saveState().size(), preset::kBankFileBytes);
    // The input is now silent, so whatever sounds comes from the echo already held by the effect.
    const Stereo a = processDirectly(saving, quiet, 512, true, 0.0f);
    const Stereo b = processDirectly(untouched, quiet, 512, true, 0.0f);
    EXPECT_TRUE(a.left == b.left && a.right == b.right);
    // Two silent outputs would also be equal, so the echo must really have been ringing.
    EXPECT_NE(std::count(a.left.begin(), a.left.end(), 0.0f), static_cast<long>(a.left.size()));
}

// Keeps the two kinds of call apart: `written` has the index of each write, `edited` only the
// writes that are also meant for the host, with their values.
struct Heard : EffectListener {
    void parameterWritten(std::int32_t index) override { written.push_back(index); }
    void parameterEdited(std::int32_t index, float value) override { edited.push_back({index, value}); }
    std::vector<std::int32_t> written;
    std::vector<Write> edited;
};

TEST(EchoEffectListener, HearsEveryWriteAndTheEditsAsWritten) {
    EchoEffect effect(44100.0f);
    Heard heard;
    effect.setListener(&heard);
    effect.writeParameter(kParamSelected, 0.3f);
    // The listener gets 1.5 as written, while reading the parameter back gives the clamped 1.0.
    // This call is heard both ways; the plain write before it only as written.
    effect.writeParameterAndTellHost(kParamFeedback, 1.5f);
    EXPECT_EQ(heard.written, (std::vector<std::int32_t>{kParamSelected, kParamFeedback}));
    ASSERT_EQ(heard.edited.size(), 1u);
    EXPECT_EQ(heard.edited[0].index, kParamFeedback);
    EXPECT_EQ(heard.edited[0].value, 1.5f);
    EXPECT_EQ(effect.readParameter(kParamFeedback), 1.0f);

    // A program change replays its settings, each one heard (48, 50 and 57 are not written).
    heard.written.clear();
    effect.selectProgram(5);
    // 55 replayed and three left out make 58, so this number has to change if the set of replayed
    // parameters does.
    EXPECT_EQ(heard.written.size(), 55u);
    // A write to 48 goes to whichever parameter is selected, so replaying it could overwrite a
    // setting just loaded.
    EXPECT_EQ(std::count(heard.written.begin(), heard.written.end(), kParamValue), 0);
    // `heard` is declared after the effect and is destroyed before it; detaching here also ensures
    // the effect no longer points to it by then.
    effect.setListener(nullptr);
    effect.writeParameter(kParamShuffle, 0.2f);
    EXPECT_EQ(heard.written.size(), 55u);
}

TEST(EchoEffectRate, KeepsTheRateAFrontEndAnnouncesAndIgnoresBadProgramIndices) {
    EchoEffect effect(44100.0f);
    EXPECT_EQ(effect.sampleRate(), 44100.0f);
    effect.setSampleRate(96000.0f);
    EXPECT_EQ(effect.sampleRate(), 96000.0f);
    // Indices on either side of the range are ignored, neither clamped nor wrapped, so the effect
    // stays on program 0.
    effect.selectProgram(8);
    effect.selectProgram(-1);
    EXPECT_EQ(effect.currentProgramIndex(), 0);
}

// The VST effect is this effect behind the record.
TEST(EchoEffectDirectly, IsWhatTheRecordDrives) {
    EffectHarness plugin(pulsetrailMain);
    // The cast is unchecked and holds only because pulsetrailMain builds a StepDelay. The pointer
    // is borrowed from the plug-in's instance and must not be deleted here.
    auto* stepDelay = static_cast<StepDelay*>(EffectBase::fromRecord(plugin.effect()));
    plugin.request(effSetProgram, 0, 3);
    plugin.set(kParamShuffle, 0.25f);
    EXPECT_EQ(stepDelay->echoEffect().currentProgramIndex(), 3);
    EXPECT_EQ(stepDelay->echoEffect().readParameter(kParamShuffle), 0.25f);
    plugin.request(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(stepDelay->echoEffect().sampleRate(), 48000.0f);
}

}  // namespace

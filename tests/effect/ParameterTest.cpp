// Parameters and programs, through the host record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "parameters/Parameters.h"
#include "host/Entry.h"
#include "tests/support/EffectHarness.h"

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so every test starts from a freshly
// constructed effect and no parameter write carries over from one test to another.
class Parameters : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so the tests can use the harness without
    // checking for a null effect themselves.
    void SetUp() override { ASSERT_NE(fx.effect(), nullptr); }
    EffectHarness fx{pulsetrailMain};
};

TEST_F(Parameters, AFreshEffectHoldsProgramZero) {
    EXPECT_EQ(fx.get(kParamTempo), 120.0f);
    EXPECT_EQ(fx.get(kParamTempoNorm), 0.35f);
    EXPECT_EQ(fx.get(kParamSelection), 16.0f);
    EXPECT_EQ(fx.get(kParamValue), 0.51f);  // the volume of step 0
    EXPECT_EQ(fx.get(kParamFeedback), 0.3f);
    EXPECT_EQ(fx.get(kParamSensitivity), 0.02f);
    EXPECT_EQ(fx.get(kParamSampleTime), 0.17722f);
    EXPECT_EQ(fx.get(kParamStepLength), 0.82558f);
    EXPECT_EQ(fx.get(kParamShuffle), 0.0f);
    // The on switches sit one index apart, while volumes and pans alternate. That is why those two
    // are reached with a stride of 2.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(fx.get(kParamStepOn + i), 0.0f);
        EXPECT_EQ(fx.get(kParamStepVolume + 2 * i), 0.51f);
        EXPECT_EQ(fx.get(kParamStepPan + 2 * i), 0.5f);
    }
    // Only bits outside these two flags are checked, so the test passes whether or not replacing
    // is announced.
    EXPECT_EQ(fx.effect()->flags & ~(effFlagsHasEditor | effFlagsCanReplacing), 0);
}

// The read index is separate from the written one because a write can show up elsewhere: tempo in
// BPM at 54 is also visible in normalized form at 50.
struct WriteCase {
    const char* what;
    std::int32_t index;
    float written;
    std::int32_t readIndex;
    float read;
};

TEST_F(Parameters, WritesReachTheEngineAndReadBackClamped) {
    // A NaN compares unequal even to itself, so a NaN kept by the effect would fail the expected 0
    // when read back.
    const float nan = std::nanf("");
    const WriteCase cases[] = {
        {"a step is on only at exactly 1", 3, 0.7f, 3, 0.0f},
        {"step on", 3, 1.0f, 3, 1.0f},
        {"step 0.999 is off", 4, 0.999f, 4, 0.0f},
        {"volume above the top", 16, 1.5f, 16, 1.0f},
        {"pan below the bottom", 19, -0.2f, 19, 0.0f},
        {"pan not a number", 21, nan, 21, 0.0f},
        {"tempo above the top", 54, 300.0f, 54, 250.0f},
        {"tempo above the top, normalized", 54, 300.0f, 50, 1.0f},
        // Tenths of a BPM times the single-precision 0.1, rounded to single.
        {"tempo quantized to tenths", 54, 133.37f, 54, static_cast<float>(1334.0 * static_cast<double>(0.1f))},
        {"tempo below the bottom", 54, 10.0f, 54, 50.0f},
        {"normalized tempo", 50, 0.35f, 54, 120.0f},
        {"shuffle above the top", 55, 1.0f, 55, 0.99f},
        {"feedback above the top", 52, 1.5f, 52, 1.0f},
        {"feedback not a number", 52, nan, 52, 0.0f},
        {"sensitivity", 53, 0.5f, 53, 0.5f},
        {"sample time", 51, 2.0f, 51, 1.0f},
        {"step length", 56, -1.0f, 56, 0.0f},
        {"parameter 57 does nothing", 57, 0.5f, 57, 0.0f},
        {"out of range index", 60, 0.5f, 60, 0.0f},
        {"negative index", -3, 0.5f, -3, 0.0f},
        {"selection truncates", 49, 17.9f, 49, 17.0f},
        {"selection not a number selects 0", 49, nan, 49, 0.0f},
    };
    // All cases run on one effect in table order, each read directly after its write. The tempo
    // rows follow from the range 50 to 250: 300 clamps to 250, which is 1.0 normalized, and 0.35
    // gives 50 + 0.35 * 200 = 120.
    for (const WriteCase& c : cases) {
        fx.set(c.index, c.written);
        EXPECT_EQ(fx.get(c.readIndex), c.read) << c.what;
    }
}

// Parameter 48 reads the selected parameter, but a host's write of it keeps
// nothing: a restore that writes 48 before 49 would otherwise land on the
// parameter a fresh instance has selected. The knob writes the selection itself.
TEST_F(Parameters, TheValueParameterReadsTheSelectionAndHostWritesKeepNothing) {
    fx.set(kParamSelection, 52.0f);
    fx.set(kParamValue, 0.9f);
    EXPECT_EQ(fx.get(kParamFeedback), 0.3f);
    EXPECT_EQ(fx.get(kParamValue), 0.0f) << "the sliders' parameters read as 0 through the knob";
    fx.set(kParamSelection, 55.0f);
    fx.set(kParamValue, 0.5f);
    EXPECT_EQ(fx.get(kParamShuffle), 0.0f);
    EXPECT_EQ(fx.get(kParamValue), 0.0f);
    // Shuffle starts at 0, so the zero read before proves little. A direct write of 0.25 shows
    // that parameter 48 follows the live value of this selection.
    fx.set(kParamShuffle, 0.25f);
    EXPECT_EQ(fx.get(kParamValue), 0.25f);
    // Index 21 is a pan, still at its initial 0.5. Both reads must return that and not the 0.25
    // written through 48.
    fx.set(kParamSelection, 21.0f);
    fx.set(kParamValue, 0.25f);
    EXPECT_EQ(fx.get(21), 0.5f);
    EXPECT_EQ(fx.get(kParamValue), 0.5f);
    // Selecting the value parameter itself selects nothing.
    fx.set(kParamSelection, 48.0f);
    fx.set(kParamValue, 0.7f);
    EXPECT_EQ(fx.get(kParamValue), 0.0f);
    // Selections without a parameter behind them.
    for (float selection : {57.0f, 100.0f, -5.0f, 3e9f}) {
        // 3e9 is beyond the range of a 32-bit integer, where a plain conversion from float is
        // undefined, so the selection has to be bounded before it becomes an index.
        fx.set(kParamSelection, selection);
        fx.set(kParamValue, 0.7f);
        EXPECT_EQ(fx.get(kParamValue), 0.0f) << selection;
    }
    // The normalized tempo reads through the knob too.
    fx.set(kParamSelection, 50.0f);
    fx.set(kParamValue, 0.9f);
    EXPECT_EQ(fx.get(kParamTempo), 120.0f);
    EXPECT_EQ(fx.get(kParamValue), 0.35f);
}

TEST_F(Parameters, ProgramChangesReplayTheStoredSettings) {
    fx.set(kParamTempo, 90.0f);
    fx.set(7, 1.0f);
    fx.set(kParamSelection, 22.0f);
    // The writes above belong to program 0. Program 1 still holds its initial settings, so leaving
    // must bring back 120 BPM and step 7 off, and returning must bring back 90 BPM and step 7 on.
    fx.request(effSetProgram, 0, 1);
    EXPECT_EQ(fx.request(effGetProgram), 1);
    EXPECT_EQ(fx.get(kParamTempo), 120.0f);
    EXPECT_EQ(fx.get(7), 0.0f);
    EXPECT_EQ(fx.get(kParamSelection), 16.0f);
    fx.request(effSetProgram, 0, 0);
    EXPECT_EQ(fx.get(kParamTempo), 90.0f);
    EXPECT_EQ(fx.get(7), 1.0f);
    EXPECT_EQ(fx.get(kParamSelection), 16.0f);  // whatever was selected before
    // Values are stored as written and clamped again on every replay.
    fx.set(kParamTempo, 300.0f);
    fx.request(effSetProgram, 0, 2);
    fx.request(effSetProgram, 0, 0);
    EXPECT_EQ(fx.get(kParamTempo), 250.0f);
}

TEST_F(Parameters, EveryProgramStartsTheSame) {
    std::vector<float> first;
    for (int program = 0; program < 8; ++program) {
        fx.request(effSetProgram, 0, program);
        std::vector<float> values;
        // The sweep includes the selection and the value read through it, so it also relies on
        // each program change putting the selection back to the same place.
        for (int i = 0; i < kParameterCount; ++i) values.push_back(fx.get(i));
        if (program == 0) first = values;
        EXPECT_EQ(values, first) << program;
        char name[24];
        fx.request(effGetProgramName, 0, 0, name);
        EXPECT_STREQ(name, "Pulsetrail Preset");
    }
}

TEST_F(Parameters, ProgramNamesKeepAtMostTwentyThreeCharacters) {
    char name[24];
    // 23 characters plus the terminator fill the 24-byte buffer exactly, so this is the longest
    // name that comes back whole.
    std::string exact(23, 'a');
    fx.request(effSetProgramName, 0, 0, exact.data());
    fx.request(effGetProgramName, 0, 0, name);
    EXPECT_EQ(std::string(name), exact);

    std::string longer = "Dotted eighths, wide and wet";
    fx.request(effSetProgramName, 0, 0, longer.data());
    // Filling the buffer with 'x' removes the terminator left by the earlier read. The string
    // built below ends correctly only if the effect writes its own, after "Dotted eighths, wide
    // an".
    std::memset(name, 'x', sizeof name);
    fx.request(effGetProgramName, 0, 0, name);
    EXPECT_EQ(std::string(name), longer.substr(0, 23));

    // A short name after a long one shows that no tail of the old name remains readable.
    std::string shorter = "Slap";
    fx.request(effSetProgramName, 0, 0, shorter.data());
    fx.request(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "Slap");
    // Program 3 was not renamed, so its initial name shows that names are held per program.
    fx.request(effSetProgram, 0, 3);
    fx.request(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "Pulsetrail Preset");
}

// A name cut to 23 bytes ends before a UTF-8 character the cut would split,
// whatever the length and wherever the characters fall; bytes that form no
// UTF-8 character (a single-byte code page) are kept up to 23.
TEST_F(Parameters, ProgramNamesAreCutBetweenUtf8Characters) {
    // One-, two-, three- and four-byte characters: a, é, €, 𝄞.
    const std::string characters[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"};
    std::string text;
    std::vector<std::size_t> boundaries = {0};
    for (int k = 0; text.size() < 40; ++k) {
        text += characters[k % 4];
        boundaries.push_back(text.size());
    }
    for (std::size_t pad = 0; pad < 4; ++pad) {
        const std::string padded = std::string(pad, '-') + text;
        for (std::size_t length = 0; length <= padded.size(); ++length) {
            const std::string given = padded.substr(0, length);
            fx.request(effSetProgramName, 0, 0, const_cast<char*>(given.c_str()));
            char name[24];
            std::memset(name, 'x', sizeof name);
            fx.request(effGetProgramName, 0, 0, name);
            // The longest whole-character prefix of at most 23 bytes.
            std::size_t expected = std::min<std::size_t>(length, 23);
            if (expected < length) {
                expected = pad;
                for (std::size_t b : boundaries)
                    if (pad + b <= 23) expected = pad + b;
            }
            EXPECT_EQ(std::string(name), given.substr(0, expected)) << "pad " << pad << ", " << length << " bytes";
        }
    }
    const struct {
        const char* given;
        const char* kept;
    } singleBytes[] = {
        // Latin-1: an è that would lead a UTF-8 character as the last byte
        // kept, a © (a UTF-8 continuation byte) where the cut falls or before it.
        {"Caf\xE9 cr\xE8me douce et tr\xE8s bon", "Caf\xE9 cr\xE8me douce et tr\xE8"},
        {"Echoes at twenty-three \xA9\xA9", "Echoes at twenty-three "},
        {"Twenty-two bytes here \xA9\xA9", "Twenty-two bytes here \xA9"},
    };
    for (const auto& c : singleBytes) {
        fx.request(effSetProgramName, 0, 0, const_cast<char*>(c.given));
        char name[24];
        fx.request(effGetProgramName, 0, 0, name);
        EXPECT_STREQ(name, c.kept);
    }
}

TEST_F(Parameters, VuAndTheHostsSampleRate) {
    EXPECT_EQ(fx.request(effGetVu), 0);
    fx.request(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(fx.request(effGetVu), 0);
}

}  // namespace

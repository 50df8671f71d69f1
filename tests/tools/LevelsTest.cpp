// --dry and --wet scale the dry input and the plug-in's echo before they are
// summed, at any rate; an integer output that clips says how to avoid it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

// Decaying noise hits, a few a second, loud enough to fire onsets.
Sound hitsFile(int rate, long frames) {
    Sound sound;
    sound.sampleRate = rate;
    sound.channels = 2;
    sound.samples.resize(static_cast<std::size_t>(2 * frames));
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    unsigned state = 777;
    for (long i = 0; i < frames; ++i) {
        // The envelope restarts every 11025 frames, which is four hits a second at 44100. It falls
        // by a factor of e every 900 frames, to about 5e-6 of its peak before the next hit.
        double envelope = std::exp(-static_cast<double>(i % 11025) / 900.0);
        for (int c = 0; c < 2; ++c) {
            // The unsigned product wraps, as this generator needs. It steps once per channel, so
            // left and right carry different noise and swapped channels would not go unnoticed.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits, 0..16777215, divided by 2^23 give 0 to just under 2, and less 1
            // that is -1 to just under 1.
            float noise = static_cast<float>((state >> 8) / 8388608.0 - 1.0);
            sound.samples[static_cast<std::size_t>(2 * i + c)] = static_cast<float>(0.6 * envelope * noise);
        }
    }
    return sound;
}

const std::vector<std::string> kSettings{"--set",  "steps=x.x.x...x...x..x",
                                         "--set",  "sensitivity=0.03",
                                         "--set",  "sample-time=0.2",
                                         "--set",  "pan3=L40",
                                         "--tail", "1"};

class ToolLevels : public ::testing::TestWithParam<int> {
protected:
    // in.wav must be written before the first call. The exit code is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    Sound render(const std::string& output, std::vector<std::string> options) {
        std::vector<std::string> arguments{"render", folder.file("in.wav"), folder.file(output), "--plugin",
                                           PULSETRAIL_PLUGIN_PATH};
        arguments.insert(arguments.end(), kSettings.begin(), kSettings.end());
        arguments.insert(arguments.end(), options.begin(), options.end());
        ToolResult result = runTool(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return readSound(folder.file(output));
    }
    ScratchFolder folder;
};

TEST_P(ToolLevels, TheOutputIsTheDryAndTheEchoEachAtItsLevel) {
    const int rate = GetParam();
    Sound input = hitsFile(rate, 2 * rate);
    writeSound(folder.file("in.wav"), input);
    // The echo alone is the reference from which each mix below is predicted.
    Sound echo = render("echo.wav", {"--wet-only"});
    double echoEnergy = 0.0;
    for (float sample : echo.samples) echoEnergy += static_cast<double>(sample) * sample;
    // With a silent echo the wet level would make no difference and the cases below would prove
    // nothing about it.
    ASSERT_GT(echoEnergy, 1.0);

    struct LevelCase {
        const char* dry;
        const char* wet;
    };
    const LevelCase cases[] = {{"0", "0"},     {"-6", "0"},    {"0", "-3.5dB"}, {"-inf", "0"},
                               {"-inf", "-6"}, {"+6", "-inf"}, {"-12", "+4"}};
    for (const LevelCase& levels : cases) {
        SCOPED_TRACE(std::string("--dry ") + levels.dry + " --wet " + levels.wet);
        Sound out = render("out.wav", {"--dry", levels.dry, "--wet", levels.wet});
        ASSERT_EQ(out.frames(), echo.frames());
        auto gainOf = [](const char* decibels) {
            // atof stops at the first character that is no number, so "-3.5dB" reads as -3.5, a
            // gain of about 0.668.
            return std::string(decibels) == "-inf" ? 0.0 : std::pow(10.0, std::atof(decibels) / 20.0);
        };
        double dryGain = gainOf(levels.dry);
        double wetGain = gainOf(levels.wet);
        for (long frame = 0; frame < out.frames(); ++frame) {
            for (int c = 0; c < 2; ++c) {
                // The output runs on past the input for the tail, where the echo is all there is.
                double dry = frame < input.frames() ? input.at(frame, c) : 0.0;
                double expected = dryGain * dry + wetGain * echo.at(frame, c);
                // The tolerance grows with the value: 2e-6 near silence, 4e-6 at 1. ASSERT stops
                // at the first sample that is off instead of reporting thousands.
                ASSERT_NEAR(out.at(frame, c), expected, 2e-6 * (1.0 + std::fabs(expected)))
                    << "frame " << frame << " channel " << c;
            }
        }
    }
    // --wet-only is --dry -inf, sample for sample.
    EXPECT_EQ(render("dryless.wav", {"--dry", "-inf"}).samples, echo.samples);
}

INSTANTIATE_TEST_SUITE_P(AtTwoRates, ToolLevels, ::testing::Values(44100, 48000));

TEST(ToolClipping, AClippedIntegerOutputSuggestsLowerLevelsOrAFormatThatHoldsFloats) {
    ScratchFolder folder;
    Sound loud = monoSound(44100, 44100);
    // With +6 dB the peak is 0.9 x 1.995 = 1.796, or +5.1 dBFS, the figure expected in the note.
    // With +0.5 dB it is about 0.953, which still fits an integer format.
    for (long i = 0; i < 4410; ++i) loud.samples[static_cast<std::size_t>(i)] = i % 2 == 0 ? 0.9f : -0.9f;
    writeSound(folder.file("loud.wav"), loud);
    const struct {
        const char* output;
        std::vector<std::string> options;
        const char* advice;  // "" when nothing clips
    } cases[] = {
        {"out.wav", {"--bits", "16", "--dry", "+6"}, "or keep them with --bits 32f"},
        {"out.flac", {"--dry", "+6"}, "in a format that holds floats: "},
        {"out.aiff", {"--bits", "24", "--dry", "+6"}, "or keep them with --bits 32f"},
        {"quiet.flac", {"--dry", "+6", "--quiet"}, ""},
        {"fits.wav", {"--bits", "16", "--dry", "+0.5"}, ""},
        {"float.wav", {"--bits", "32f", "--dry", "+6"}, ""},
    };
    // quiet.flac gets the same +6 dB as out.flac, but --quiet keeps the note back. float.wav goes
    // over 1 as well, and 32f holds such values.
    for (const auto& clipCase : cases) {
        SCOPED_TRACE(clipCase.output);
        std::vector<std::string> arguments{"render", folder.file("loud.wav"), folder.file(clipCase.output), "--plugin",
                                           PULSETRAIL_PLUGIN_PATH};
        arguments.insert(arguments.end(), clipCase.options.begin(), clipCase.options.end());
        ToolResult result = runTool(arguments);
        // Clipping is a note and no failure: the file is written and the exit code stays 0.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Every program starts with every step off, which is warned of first.
        std::size_t noteAt = result.err.find("pulsetrail: note: ");
        if (*clipCase.advice == '\0') {
            EXPECT_EQ(noteAt, std::string::npos) << result.err;
            continue;
        }
        // This must stop the test, since substr with npos would throw.
        ASSERT_NE(noteAt, std::string::npos) << result.err;
        // Cut off what comes before, so that the texts below are not matched in the earlier
        // warning.
        std::string note = result.err.substr(noteAt);
        EXPECT_NE(note.find("the peak was +5.1 dBFS); lower the levels with --wet DB and --dry DB (by 5.1 dB"),
                  std::string::npos)
            << note;
        EXPECT_NE(note.find(clipCase.advice), std::string::npos) << note;
        // FLAC has no --bits 32f to offer, so its note proposes the same name with .wav instead.
        if (std::string(clipCase.output) == "out.flac") {
            EXPECT_NE(note.find(folder.file("out.wav") + " (.aiff, .caf, .w64) with --bits 32f"), std::string::npos)
                << note;
        }
    }
}

}  // namespace

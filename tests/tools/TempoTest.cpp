// --set tempo=auto: the tempo of generated beats and of a loop of recorded
// drums is found within 0.2 BPM at any rate, printed with the other octave and
// how sure it is, and used; a file without a beat stops the render with a
// message that says what to do instead. (tests/tempo/TempoEstimateTest.cpp
// measures many more loops in process.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

constexpr int kRate = 44100;

// Adds `hit` into `sound` (mono) at each of the times.
void place(Sound& sound, const std::vector<float>& hit, const std::vector<double>& seconds, float gain) {
    // Hits are mixed in, so overlapping ones add up. A tail that runs past the end of the sound is
    // cut off, and a hit that starts past the end adds nothing. Times must not be negative,
    // because the start frame becomes an unsigned index.
    for (double at : seconds) {
        long start = std::lround(at * sound.sampleRate);
        for (std::size_t i = 0; i < hit.size() && start + static_cast<long>(i) < sound.frames(); ++i)
            sound.samples[static_cast<std::size_t>(start) + i] += gain * hit[i];
    }
}

// A kick on every beat and a hat between, for 20 seconds.
Sound generatedBeat(double bpm, int rate = kRate) {
    Sound sound = monoSound(rate, 20 * rate);
    std::vector<float> kick;
    std::vector<float> hat;
    unsigned state = 7;
    for (int i = 0; i < rate / 4; ++i) {
        double t = static_cast<double>(i) / rate;
        kick.push_back(static_cast<float>(std::exp(-t * 14) *
                                          std::sin(2 * M_PI * (50 * t + 80 / 30.0 * (1 - std::exp(-t * 30))))));
        state = state * 1664525u + 1013904223u;
        if (i < rate / 20) hat.push_back(static_cast<float>(std::exp(-t * 80) * ((state >> 8) / 8388608.0 - 1.0)));
    }
    std::vector<double> beats;
    std::vector<double> offbeats;
    for (double t = 0.0; t < 20.0; t += 60.0 / bpm) {
        beats.push_back(t);
        offbeats.push_back(t + 30.0 / bpm);
    }
    place(sound, kick, beats, 0.8f);
    place(sound, hat, offbeats, 0.25f);
    return sound;
}

// Answers -1 when no tempo can be read from the output. That is far from every tempo tested here,
// so EXPECT_NEAR fails and shows what was printed.
double detectedTempo(const ToolResult& result) {
    double tempo = 0.0;
    std::size_t at = result.out.find("pulsetrail: tempo ");
    if (at == std::string::npos ||
        std::sscanf(result.out.c_str() + at, "pulsetrail: tempo %lf BPM, detected", &tempo) != 1)
        return -1.0;
    return tempo;
}

ToolResult renderAuto(const ScratchFolder& folder, const std::string& input) {
    return runTool({"render", folder.file(input), folder.file("out.wav"), "--plugin", PULSETRAIL_PLUGIN_PATH, "--set",
                    "steps=x.x.x.x.x.x.x.x.", "--set", "tempo=auto", "--wet-only"});
}

TEST(ToolTempo, GeneratedBeatsAreFoundWithinTwoTenthsAndUsed) {
    ScratchFolder folder;
    struct Case {
        double bpm;
        int rate;
    };
    for (Case c : {Case{95.0, 44100}, Case{100.0, 48000}, Case{128.0, 44100}, Case{140.0, 96000}, Case{174.0, 48000}}) {
        writeSound(folder.file("beat.wav"), generatedBeat(c.bpm, c.rate));
        ToolResult result = renderAuto(folder, "beat.wav");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        double tempo = detectedTempo(result);
        EXPECT_NEAR(tempo, c.bpm, 0.2) << result.out;
        // The other octave and how sure it is are said too.
        EXPECT_NE(result.out.find(" BPM, detected (or "), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("); confidence "), std::string::npos) << result.out;
        if (c.bpm != 128.0) continue;
        // The render is the one at the tempo it printed.
        char setting[32];
        std::snprintf(setting, sizeof setting, "tempo=%.1f", tempo);
        ToolResult fixed =
            runTool({"render", folder.file("beat.wav"), folder.file("fixed.wav"), "--plugin", PULSETRAIL_PLUGIN_PATH,
                     "--set", "steps=x.x.x.x.x.x.x.x.", "--set", setting, "--wet-only"});
        ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
        EXPECT_EQ(readSound(folder.file("out.wav")).samples, readSound(folder.file("fixed.wav")).samples);
    }
}

TEST(ToolTempo, AFileWithoutABeatStopsTheRender) {
    ScratchFolder folder;
    Sound quiet = monoSound(kRate, 5 * kRate);
    writeSound(folder.file("quiet.wav"), quiet);
    Sound one = quiet;
    // A single click one second in: there is one onset but no second one to measure an interval
    // from.
    one.samples[kRate] = 0.9f;
    writeSound(folder.file("one.wav"), one);
    for (const char* name : {"quiet.wav", "one.wav"}) {
        ToolResult result = renderAuto(folder, name);
        EXPECT_EQ(result.exitCode, 3) << name;
        EXPECT_NE(result.err.find("no steady beat"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("--set tempo=N"), std::string::npos) << result.err;
    }
    // Just the two inputs may remain, so neither stopped render may leave an out.wav or a partial
    // file behind.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"one.wav", "quiet.wav"}));
}

// LMMS's drum samples, where LMMS is installed: kick, snare and hats played
// as a two-bar groove at 112 BPM.
TEST(ToolTempo, ALoopOfRecordedDrumsIsFoundWithinTwoTenths) {
    const std::string folderOfSamples = "/usr/share/lmms/samples/drums/";
    struct stat status {};
    if (stat((folderOfSamples + "kick01.ogg").c_str(), &status) != 0)
        GTEST_SKIP() << "no recorded drums here (LMMS's samples, package lmms-common)";
    auto mono = [&](const char* name) {
        Sound sample = readSound(folderOfSamples + name);
        std::vector<float> out;
        for (long i = 0; i < sample.frames(); ++i) out.push_back(sample.at(i, 0));
        return out;
    };
    std::vector<float> kick = mono("kick01.ogg");
    std::vector<float> snare = mono("snare01.ogg");
    std::vector<float> hat = mono("hihat_closed01.ogg");
    const double bpm = 112.0;
    const double beat = 60.0 / bpm;
    Sound loop = monoSound(kRate, static_cast<long>(16 * 4 * beat * kRate));
    std::vector<double> kicks;
    std::vector<double> snares;
    std::vector<double> hats;
    for (int bar = 0; bar < 16; ++bar) {
        double start = bar * 4 * beat;
        kicks.push_back(start);
        kicks.push_back(start + (bar % 2 == 0 ? 2.0 : 2.5) * beat);
        snares.push_back(start + beat);
        snares.push_back(start + 3 * beat);
        for (int eighth = 0; eighth < 8; ++eighth) hats.push_back(start + eighth * beat / 2);
    }
    place(loop, kick, kicks, 0.7f);
    place(loop, snare, snares, 0.6f);
    place(loop, hat, hats, 0.3f);
    ScratchFolder folder;
    writeSound(folder.file("loop.wav"), loop);
    ToolResult result = renderAuto(folder, "loop.wav");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NEAR(detectedTempo(result), bpm, 0.2) << result.out;
}

}  // namespace

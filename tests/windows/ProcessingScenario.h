// The processing runs that the Windows host compares, sample for sample, with
// the Linux build: the same code drives both libraries through their records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/MidpointSums.h"
#include "tests/windows/HostInterface.h"

namespace scenario {

constexpr std::int32_t kBlockFrames = 512;
constexpr std::int32_t kBlockCount = 260;
constexpr std::int32_t kOnsetBlock = 5;  // the first five blocks only warm the detector up
constexpr std::int32_t kOnsetSample = kOnsetBlock * kBlockFrames;
constexpr float kOnsetLevel = 37.0f;  // one sample; the arm threshold at sensitivity 0.02 is 36
// One block whose outputs the host fills before processing: the effect must add to it.
constexpr std::int32_t kPrefilledBlock = 15;
constexpr float kPrefillLeft = 0.125f;
constexpr float kPrefillRight = -0.25f;

struct Run {
    std::string name;
    float shuffle;
    std::vector<float> left, right;
    // Noise instead of one sample: the taps overlap and spread over both lines
    // (step j's pan j / 15), so that every kernel path does real sums.
    bool noise = false;
    // The rate announced before the resume.
    float rate = 44100.0f;
    // The pan law's sums next to a midpoint between two floats
    // (tests/engine/MidpointSums.h), which every build must round once.
    bool midpoints = false;
};

// All steps on, 120 BPM, the given shuffle, every other setting as program 0
// has it; one loud sample at kOnsetSample, silence elsewhere. With `noise`,
// loud noise from kOnsetSample for one block and quiet noise after it.
Run runTapPattern(const host::Plugin& plugin, const char* name, float shuffle, bool noise = false,
                  float rate = 44100.0f);

// Steps 1 to 8 playing the sums next to a midpoint, after one loud sample at
// kOnsetSample, with no feedback.
Run runMidpointSums(const host::Plugin& plugin);

// The runs the comparison uses: shuffle 0 and shuffle 0.99 with one sample,
// and shuffle 0 with noise, at 44.1 kHz; shuffle 0 with one sample and with
// noise at 48 kHz; and the sums next to a midpoint.
std::vector<Run> runAll(host::MainEntry entry, host::Callback callback);

// One line per sample where either output is not zero:
// "<run> <index> <left bits> <right bits>", the bits in hex.
std::string goldenText(const std::vector<Run>& runs);

}  // namespace scenario

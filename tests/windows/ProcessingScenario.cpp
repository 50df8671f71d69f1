/*
 * Drives plug-in instances through fixed signals and keeps both outputs, so that two builds can be
 * compared bit for bit. runAll asks the entry for a fresh instance per setting, lets runTapPattern
 * or runMidpointSums set it up and build the input, and closes it afterwards. Both hand the input
 * to play, which feeds it block by block and collects the outputs in a Run; goldenText turns the
 * runs into text. An instance has to be opened, given its rate and block size and resumed before
 * its first block.
 */
#include "tests/windows/ProcessingScenario.h"

#include <cstdio>
#include <cstddef>

namespace scenario {

namespace {

// A fixed sequence, the same on every system: -1..1 from a 32-bit xorshift.
class Noise {
public:
    // The state runs from 1 to 4294967295, so dividing by 2^31 and subtracting 1 stays between -1
    // and 1; the cast to float may round onto either end.
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<double>(state) / 2147483648.0 - 1.0);
    }

private:
    // Must not be zero: the shifts turn zero into zero, and the sequence would stay at -1.
    std::uint32_t state = 2463534242u;
};

// An instance opened as a host opens it, at `rate` in blocks of kBlockFrames.
void openForPlaying(const host::Plugin& plugin, float rate) {
    plugin.dispatch(host::effOpen);
    plugin.dispatch(host::effSetSampleRate, 0, 0, nullptr, rate);
    plugin.dispatch(host::effSetBlockSize, 0, kBlockFrames);
    plugin.dispatch(host::effMainsChanged, 0, 1);
}

// Plays `input` (kBlockCount blocks) into the run's outputs, which the host
// fills before one block.
void play(const host::Plugin& plugin, const std::vector<float>& input, Run& run) {
    const std::size_t total = static_cast<std::size_t>(kBlockFrames) * kBlockCount;
    run.left.assign(total, 0.0f);
    run.right.assign(total, 0.0f);
    std::vector<float> block(kBlockFrames);
    for (std::int32_t b = 0; b < kBlockCount; ++b) {
        const std::size_t start = static_cast<std::size_t>(b) * kBlockFrames;
        // Copied because the input is const while the pointers handed to process are not.
        block.assign(input.begin() + static_cast<std::ptrdiff_t>(start),
                     input.begin() + static_cast<std::ptrdiff_t>(start + kBlockFrames));
        // Block 15 covers samples 7680 to 8191; the other blocks start from the zeros assigned
        // above.
        if (b == kPrefilledBlock) {
            for (std::int32_t i = 0; i < kBlockFrames; ++i) {
                run.left[start + i] = kPrefillLeft;
                run.right[start + i] = kPrefillRight;
            }
        }
        float* inputs[1] = {block.data()};
        float* outputs[2] = {run.left.data() + start, run.right.data() + start};
        plugin.process(inputs, outputs, kBlockFrames);
    }
}

}  // namespace

Run runTapPattern(const host::Plugin& plugin, const char* name, float shuffle, bool noise, float rate) {
    openForPlaying(plugin, rate);
    for (std::int32_t step = 0; step < 16; ++step) plugin.setParameter(step, 1.0f);
    plugin.setParameter(54, 120.0f);
    plugin.setParameter(55, shuffle);
    if (noise) {
        // The pans sit at the odd indices 17 to 47: step 0 gets 0, step 15 gets 1.
        for (std::int32_t step = 0; step < 16; ++step) plugin.setParameter(17 + 2 * step, step / 15.0f);
    }

    Run run{name, shuffle, {}, {}, noise, rate};
    Noise source;
    std::vector<float> input(static_cast<std::size_t>(kBlockFrames) * kBlockCount, 0.0f);
    if (noise) {
        for (std::size_t i = kOnsetSample; i < input.size(); ++i) {
            // Samples 2560 to 3071 are scaled by a half, the later ones by a hundredth.
            input[i] = (i < kOnsetSample + kBlockFrames ? 0.5f : 0.01f) * source.next();
        }
    } else {
        input[kOnsetSample] = kOnsetLevel;
    }
    play(plugin, input, run);
    return run;
}

Run runMidpointSums(const host::Plugin& plugin) {
    openForPlaying(plugin, 44100.0f);
    plugin.setParameter(54, 120.0f);
    plugin.setParameter(52, 0.0f);  // no feedback: the outputs hold the lines' sums as they are
    std::vector<float> input(static_cast<std::size_t>(kBlockFrames) * kBlockCount, 0.0f);
    input[kOnsetSample] = kOnsetLevel;
    for (int k = 0; k < kMidpointSumCount; ++k) {
        const MidpointSum& sum = kMidpointSums[k];
        // The volume of step j is parameter 16 + 2j and its pan 17 + 2j.
        for (const int step : {midpointpattern::pannedStep(k), midpointpattern::centredStep(k)}) {
            plugin.setParameter(step, 1.0f);
            plugin.setParameter(16 + 2 * step, 1.0f);
            plugin.setParameter(17 + 2 * step, step == midpointpattern::pannedStep(k) ? sum.pan : 0.5f);
        }
        // The pattern's positions count from the onset sample, not from the start of the run.
        const std::size_t at = kOnsetSample + static_cast<std::size_t>(midpointpattern::capturedAt(k));
        input[at] = sum.first;
        input[at + midpointpattern::kApart] = sum.t;
    }
    Run run{"midpoints", 0.0f, {}, {}};
    run.midpoints = true;
    play(plugin, input, run);
    return run;
}

std::vector<Run> runAll(host::MainEntry entry, host::Callback callback) {
    std::vector<Run> runs;
    const struct {
        const char* name;
        float shuffle;
        bool noise;
        float rate;
        bool midpoints;
    } settings[] = {{"shuffle0", 0.0f, false, 44100.0f, false},
                    {"shuffle099", 0.99f, false, 44100.0f, false},
                    {"noise", 0.0f, true, 44100.0f, false},
                    {"shuffle0-48k", 0.0f, false, 48000.0f, false},
                    {"noise-48k", 0.0f, true, 48000.0f, false},
                    {"midpoints", 0.0f, false, 44100.0f, true}};
    for (const auto& setting : settings) {
        host::Record* record = entry(callback);
        if (record == nullptr) {
            // A refused instance still leaves a run with empty outputs, so that its name reaches
            // whoever checks the runs.
            runs.push_back({setting.name, setting.shuffle, {}, {}, setting.noise, setting.rate, setting.midpoints});
            continue;
        }
        host::Plugin plugin(record);
        runs.push_back(setting.midpoints
                           ? runMidpointSums(plugin)
                           : runTapPattern(plugin, setting.name, setting.shuffle, setting.noise, setting.rate));
        plugin.close();
    }
    return runs;
}

std::string goldenText(const std::vector<Run>& runs) {
    std::string text;
    char line[96];
    for (const Run& run : runs) {
        for (std::size_t i = 0; i < run.left.size(); ++i) {
            // Compares bits, not values: -0.0 has its sign bit set and so gets a line.
            if (host::floatBits(run.left[i]) == 0 && host::floatBits(run.right[i]) == 0) continue;
            std::snprintf(line, sizeof line, "%s %lu %08lx %08lx\n", run.name.c_str(), static_cast<unsigned long>(i),
                          static_cast<unsigned long>(host::floatBits(run.left[i])),
                          static_cast<unsigned long>(host::floatBits(run.right[i])));
            text += line;
        }
    }
    return text;
}

}  // namespace scenario

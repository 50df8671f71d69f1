#include "tests/windows/ProcessingScenario.h"

#include <cstdio>

namespace scenario {

namespace {

// A fixed sequence, the same on every system: -1..1 from a 32-bit xorshift.
class Noise {
public:
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<double>(state) / 2147483648.0 - 1.0);
    }

private:
    std::uint32_t state = 2463534242u;
};

}  // namespace

Run runTapPattern(const host::Plugin& plugin, const char* name, float shuffle, bool noise, float rate) {
    plugin.dispatch(host::effOpen);
    plugin.dispatch(host::effSetSampleRate, 0, 0, nullptr, rate);
    plugin.dispatch(host::effSetBlockSize, 0, kBlockFrames);
    plugin.dispatch(host::effMainsChanged, 0, 1);
    for (std::int32_t step = 0; step < 16; ++step) plugin.setParameter(step, 1.0f);
    plugin.setParameter(54, 120.0f);
    plugin.setParameter(55, shuffle);
    if (noise) {
        for (std::int32_t step = 0; step < 16; ++step) plugin.setParameter(17 + 2 * step, step / 15.0f);
    }

    Run run{name, shuffle, {}, {}, noise, rate};
    Noise source;
    const std::size_t total = static_cast<std::size_t>(kBlockFrames) * kBlockCount;
    run.left.assign(total, 0.0f);
    run.right.assign(total, 0.0f);
    std::vector<float> input(kBlockFrames, 0.0f);
    for (std::int32_t block = 0; block < kBlockCount; ++block) {
        const std::size_t start = static_cast<std::size_t>(block) * kBlockFrames;
        input.assign(kBlockFrames, 0.0f);
        if (noise && block >= kOnsetBlock) {
            const float level = block == kOnsetBlock ? 0.5f : 0.01f;
            for (float& x : input) x = level * source.next();
        } else if (block == kOnsetBlock) {
            input[0] = kOnsetLevel;
        }
        if (block == kPrefilledBlock) {
            for (std::int32_t i = 0; i < kBlockFrames; ++i) {
                run.left[start + i] = kPrefillLeft;
                run.right[start + i] = kPrefillRight;
            }
        }
        float* inputs[1] = {input.data()};
        float* outputs[2] = {run.left.data() + start, run.right.data() + start};
        plugin.process(inputs, outputs, kBlockFrames);
    }
    return run;
}

std::vector<Run> runAll(host::MainEntry entry, host::Callback callback) {
    std::vector<Run> runs;
    const struct {
        const char* name;
        float shuffle;
        bool noise;
        float rate;
    } settings[] = {{"shuffle0", 0.0f, false, 44100.0f},
                    {"shuffle099", 0.99f, false, 44100.0f},
                    {"noise", 0.0f, true, 44100.0f},
                    {"shuffle0-48k", 0.0f, false, 48000.0f},
                    {"noise-48k", 0.0f, true, 48000.0f}};
    for (const auto& setting : settings) {
        host::Record* record = entry(callback);
        if (record == nullptr) {
            runs.push_back({setting.name, setting.shuffle, {}, {}, setting.noise, setting.rate});
            continue;
        }
        host::Plugin plugin(record);
        runs.push_back(runTapPattern(plugin, setting.name, setting.shuffle, setting.noise, setting.rate));
        plugin.close();
    }
    return runs;
}

std::string goldenText(const std::vector<Run>& runs) {
    std::string text;
    char line[96];
    for (const Run& run : runs) {
        for (std::size_t i = 0; i < run.left.size(); ++i) {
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

// Cost of `pulsetrail render` from the sound in memory to the file written, at
// 44.1, 48 and 96 kHz: the plug-in runs at the sound's own rate, so a render
// should cost what its number of samples says.
//
//   cmake --build build/release --target bench_render
//   taskset -c 2 build/release/bench/render/bench_render --benchmark_repetitions=5
//
// Each run renders 20 s of stereo drum-like hits with four steps on, a fixed
// tail of 0, into a 32-bit float WAV in the temporary folder. Counters:
// realtime is seconds of audio rendered per wall-clock second; the time is per
// render of the 20 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/ParameterTable.h"
#include "tools/PluginHost.h"
#include "tools/Renderer.h"
#include "tools/SoundFiles.h"

namespace {

constexpr double kSeconds = 20.0;

// Decaying noise hits, two a second, different on each side.
std::vector<float> hits(int rate) {
    const long frames = static_cast<long>(kSeconds * rate);
    std::vector<float> samples(static_cast<std::size_t>(2 * frames));
    unsigned state = 2024;
    for (long i = 0; i < frames; ++i) {
        double envelope = std::exp(-static_cast<double>(i % (rate / 2)) / (0.02 * rate));
        for (int c = 0; c < 2; ++c) {
            state = state * 1664525u + 1013904223u;
            samples[static_cast<std::size_t>(2 * i + c)] =
                static_cast<float>(0.7 * envelope * ((state >> 8) / 8388608.0 - 1.0));
        }
    }
    return samples;
}

void renderAtRate(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const std::vector<float> sound = hits(rate);
    const char* folder = std::getenv("TMPDIR");
    const std::string output = std::string(folder != nullptr ? folder : "/tmp") + "/pulsetrail-bench-render-" +
                               std::to_string(getpid()) + ".wav";
    for (auto _ : state) {
        PluginHost plugin(PULSETRAIL_PLUGIN_PATH);
        plugin.open(static_cast<float>(rate));
        for (const char* setting : {"steps=x...x...x.x.x...", "sensitivity=0.05", "sample-time=0.2"})
            for (const parameters::Write& write : parameters::parseSetting(setting))
                plugin.setParameter(write.index, write.value);
        MemorySource source(sound, 2, rate);
        SoundWriter writer(output, outputFormatFor(output, SampleFormat::kFloat32), rate, 2);
        RenderOptions options;
        options.tailSeconds = 0.0;
        RenderReport report = render(plugin, source, writer, options);
        writer.commit();
        benchmark::DoNotOptimize(report.peak);
        if (report.onsets == 0) state.SkipWithError("no onset fired");
    }
    unlink(output.c_str());
    state.counters["realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(renderAtRate)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

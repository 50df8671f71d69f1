// Cost of --set tempo=auto on a ten-minute stereo drum loop, beside the cost
// of rendering the same loop (both from the sound in memory), so that the two
// can be compared from one run:
//
//   cmake --build build/release --target bench_render
//   taskset -c 7 build/release/bench/render/bench_render --benchmark_filter=tenMinute --benchmark_repetitions=5
//
// tenMinuteTempo measures the onset envelope and the tempo; tenMinuteRender
// renders the loop through the plug-in into a 32-bit float WAV with no tail.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/DrumGrooves.h"
#include "tools/ParameterTable.h"
#include "tools/PluginHost.h"
#include "tools/Renderer.h"
#include "tools/SoundFiles.h"
#include "tools/TempoDetector.h"

namespace {

const grooves::Loop& tenMinuteLoop(int rate) {
    static grooves::Loop loops[2];
    grooves::Loop& loop = loops[rate == 44100 ? 0 : 1];
    if (loop.samples.empty()) {
        grooves::LoopRecipe recipe;
        recipe.bpm = 120.0;
        recipe.sampleRate = rate;
        recipe.channels = 2;
        recipe.seconds = 600.0;
        loop = grooves::makeLoop(grooves::kRock, grooves::synthesisedKit(0, rate), recipe);
    }
    return loop;
}

void tenMinuteTempo(benchmark::State& state) {
    const grooves::Loop& loop = tenMinuteLoop(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MemorySource source(loop.samples, loop.channels, loop.sampleRate);
        std::optional<TempoEstimate> estimate = detectTempo(source);
        if (!estimate || std::abs(estimate->bpm - 120.0) > 0.05) state.SkipWithError("the tempo was not found");
        benchmark::DoNotOptimize(estimate);
    }
}

void tenMinuteRender(benchmark::State& state) {
    const grooves::Loop& loop = tenMinuteLoop(static_cast<int>(state.range(0)));
    const char* folder = std::getenv("TMPDIR");
    const std::string output = std::string(folder != nullptr ? folder : "/tmp") + "/pulsetrail-bench-tempo-" +
                               std::to_string(getpid()) + ".wav";
    for (auto _ : state) {
        PluginHost plugin(PULSETRAIL_PLUGIN_PATH);
        plugin.open(44100.0f);
        for (const parameters::Write& write : parameters::parseSetting("steps=x...x...x.x.x..."))
            plugin.setParameter(write.index, write.value);
        MemorySource source(loop.samples, loop.channels, loop.sampleRate);
        SoundWriter writer(output, outputFormatFor(output, SampleFormat::kFloat32), loop.sampleRate, 2);
        RenderOptions options;
        options.tailSeconds = 0.0;
        RenderReport report = render(plugin, source, writer, options);
        writer.commit();
        benchmark::DoNotOptimize(report.peak);
    }
    unlink(output.c_str());
}

BENCHMARK(tenMinuteTempo)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(tenMinuteRender)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

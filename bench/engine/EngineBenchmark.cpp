// Cost of the engine's audio path, one host block at a time.
//
// Build and run with the shipped flags (the release preset: RelWithDebInfo,
// -O2, x86-64 baseline):
//   cmake --preset release
//   cmake --build --preset release --target bench_engine
//   taskset -c 2 build/release/bench/engine/bench_engine --benchmark_repetitions=5
// On a shared machine the fastest repetition is the one to compare.
//
// Counters: time_per_frame is CPU time per sample frame, shown with an SI
// prefix ("3.2n" = 3.2 ns); realtime is seconds of audio at 44100 Hz processed
// per CPU second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/EchoBuffers.h"
#include "engine/PatternState.h"
#include "engine/TapScheduler.h"
#include "base/FloatingPointGuard.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr std::int32_t kLongestSetUpBlock = 4410;

void reportFrames(benchmark::State& state, std::int64_t framesPerIteration) {
    const double frames = static_cast<double>(framesPerIteration) * static_cast<double>(state.iterations());
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

// An engine at the first program's settings but 250 BPM with every step on,
// so that the taps of an onset all start within a short bar. The steps are
// spread across the stereo field (step j at pan j / 15, so every tap is scaled
// on one side) or, with `centred`, all at pan 0.5 as the programs have them.
struct Rig {
    PatternState pattern{kRate};
    TapScheduler scheduler{&pattern, kRate};
    std::vector<float> input, out1, out2;
    std::mt19937 random{5};

    explicit Rig(std::int32_t block, bool centred = false)
        : input(static_cast<std::size_t>(block)),
          out1(static_cast<std::size_t>(std::max(block, kLongestSetUpBlock))),
          out2(out1.size()) {
        pattern.setTempoBpm(250.0f);
        pattern.setSampleTime(0.0f);
        pattern.setStepLength(0.82558f);
        pattern.setFeedback(0.3f);
        pattern.setSensitivity(0.02f);
        for (int j = 0; j < 16; ++j) {
            pattern.setStepOn(j, 1.0f);
            pattern.setStepVolume(j, 0.51f);
            pattern.setStepPan(j, centred ? 0.5f : static_cast<float>(j) / 15.0f);
        }
        scheduler.setDelayDistance(static_cast<float>(pattern.stepLengthSamples()));
        scheduler.setFeedback(0.3f);
        scheduler.setSensitivity(0.02f);
        scheduler.clearEcho();
    }

    void fillInput(float amplitude) {
        std::uniform_real_distribution<float> noise(-amplitude, amplitude);
        for (float& x : input) x = noise(random);
    }
    void run(const float* in, std::int32_t n) {
        scheduler.beginBlock(in, out1.data(), out2.data(), n);
        scheduler.renderAndFinish();
    }
    void quiet(std::int32_t n) {
        const std::vector<float> silence(static_cast<std::size_t>(n), 0.0f);
        run(silence.data(), n);
    }
    // Fires one onset (after the detector's release and warm-up) and runs its
    // capture of loud noise to the end.
    void onset() {
        for (int i = 0; i < 6; ++i) quiet(1);
        std::vector<float> loud(4410);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (float& x : loud) x = noise(random);
        run(loud.data(), 4410);
    }
    // Keeps every tap in use playing for as long as a benchmark runs.
    void stretchTaps() {
        TapEvent* tap = scheduler.firstTapForTesting();
        for (int k = 0; k < scheduler.tapsInUse(); ++k, tap = tap->next) tap->remaining = 2000000000;
    }
};

// The kernels a benchmark runs with: 0 the baseline (four-float vectors),
// 1 the fastest this processor has (the ones an effect uses), 2 the AVX2 ones
// without fused multiply-add. Answers false where this processor has no such kernels.
bool chooseKernels(Rig& rig, std::int64_t choice) {
    const EchoKernels* chosen = choice == 0 ? &echokernels::baseline()
                                : choice == 1 ? &echokernels::fastest()
                                              : echokernels::wide();
    if (chosen == nullptr) return false;
    rig.scheduler.echoBuffersForTesting()->useKernelsForTesting(*chosen);
    return true;
}

// One host block with 0, 16 or 100 taps playing through it, panned across
// the field or centred; with `reported`, the engine writes the report of each
// block's onset and taps that our own hosts ask for (base/BlockEvents.h).
void BM_Block(benchmark::State& state) {
    const auto block = static_cast<std::int32_t>(state.range(0));
    const auto taps = static_cast<int>(state.range(1));
    auto rig = std::make_unique<Rig>(block, state.range(3) != 0);
    if (state.range(4) != 0) rig->scheduler.reportBlockEvents();
    if (!chooseKernels(*rig, state.range(2))) {
        state.SkipWithError("this processor runs no such kernels");
        return;
    }
    while (rig->scheduler.tapsInUse() < taps) {
        rig->onset();
        rig->stretchTaps();
    }
    // Past the longest offset, every tap is playing from the first sample of a block.
    for (int i = 0; i < 50000 / block + 1; ++i) rig->quiet(block);
    if (rig->scheduler.tapsInUse() != taps) state.SkipWithError("could not book the taps");
    rig->fillInput(0.001f);  // below the arm threshold: no onset while measured
    for (auto _ : state) {
        rig->run(rig->input.data(), block);
        benchmark::ClobberMemory();
    }
    reportFrames(state, block);
}
BENCHMARK(BM_Block)
    ->ArgNames({"block", "taps", "kernels", "centred", "reported"})
    ->ArgsProduct({{64, 512, 4096}, {0, 16, 100}, {1, 0, 2}, {0, 1}, {0}})
    ->ArgsProduct({{64, 512}, {0, 16, 100}, {1}, {0}, {1}});

// The block in which an onset books 16 taps and starts a capture, with and
// without the report.
void BM_OnsetBlock(benchmark::State& state) {
    const std::int32_t block = 512;
    auto rig = std::make_unique<Rig>(block);
    if (state.range(0) != 0) rig->scheduler.reportBlockEvents();
    rig->fillInput(0.5f);
    for (auto _ : state) {
        state.PauseTiming();
        while (rig->scheduler.tapsInUse() > 0 || rig->scheduler.echoBuffers()->captureActive() != 0) {
            rig->quiet(4096);
        }
        for (int i = 0; i < 6; ++i) rig->quiet(1);
        state.ResumeTiming();
        rig->run(rig->input.data(), block);
        benchmark::ClobberMemory();
    }
    if (rig->scheduler.tapsInUse() != 16) state.SkipWithError("the onset did not book 16 taps");
    reportFrames(state, block);
}
BENCHMARK(BM_OnsetBlock)->ArgName("reported")->DenseRange(0, 1);

// A block that carries out a clearing request (a program, tempo-setting or
// step-length change, or a suspend): the capture ring and both lines are
// cleared on the audio thread at the start of the block.
void BM_BlockAfterClear(benchmark::State& state) {
    const std::int32_t block = 512;
    auto rig = std::make_unique<Rig>(block);
    rig->fillInput(0.001f);
    for (auto _ : state) {
        rig->scheduler.clearEcho();
        rig->run(rig->input.data(), block);
        benchmark::ClobberMemory();
    }
    reportFrames(state, block);
}
BENCHMARK(BM_BlockAfterClear);

// The echo lines alone (what runs per block once the taps have played out),
// holding either a steady signal or a tail in the subnormal range, with and
// without the floating-point guard's flushing around the block.
void BM_EchoTail(benchmark::State& state) {
    const std::int32_t block = 512;
    const bool subnormal = state.range(0) != 0;
    const bool guarded = state.range(1) != 0;
    auto echo = std::make_unique<EchoBuffers>(kRate);
    const std::int32_t line = echo->lineLength;
    std::vector<float> fill(static_cast<std::size_t>(line));
    std::mt19937 random(9);
    std::uniform_real_distribution<float> spread(1.0f, 2.0f);
    for (float& x : fill) x = (subnormal ? 1e-40f : 1e-3f) * spread(random);
    echo->startCapture(line);
    echo->capture(fill.data(), line);
    TapStretch whole = {0, line, 0, PanKind::bothFull, 1.0f, 1.0f};
    echo->addStretches(&whole, 1);
    echo->setFeedback(0.3f);
    // The longest delay: each slot is scaled once per 211680 samples, so the
    // tail stays in its range for the whole run.
    echo->setDelayDistance(211680);
    std::vector<float> out1(block, 0.0f), out2(block, 0.0f);
    for (auto _ : state) {
        if (guarded) {
            const FloatingPointGuard guard(FloatingPointGuard::Work::audio);
            echo->mixOut(out1.data(), out2.data(), block);
            echo->advance(block);
        } else {
            echo->mixOut(out1.data(), out2.data(), block);
            echo->advance(block);
        }
        benchmark::ClobberMemory();
    }
    reportFrames(state, block);
}
BENCHMARK(BM_EchoTail)->ArgNames({"subnormal", "guard"})->ArgsProduct({{0, 1}, {0, 1}})->Iterations(4000);

// What each host call pays for the floating-point guard (1: a request or a
// parameter, 2: a block), against the same out-of-line call without it (0).
__attribute__((noinline)) void guardedWork(float* x) { benchmark::DoNotOptimize(*x += 1.0f); }

void BM_EntryGuard(benchmark::State& state) {
    const auto mode = state.range(0);
    float x = 0.0f;
    for (auto _ : state) {
        if (mode == 0) {
            guardedWork(&x);
        } else {
            const FloatingPointGuard guard(mode == 1 ? FloatingPointGuard::Work::control
                                                     : FloatingPointGuard::Work::audio);
            guardedWork(&x);
        }
    }
}
BENCHMARK(BM_EntryGuard)->ArgName("guard")->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();

// Cost of the plug-in as a host meets it, in one program that builds for Linux
// (loading pulsetrail.so) and for Windows (loading pulsetrail.dll, run under
// Wine), so that the builds can be measured side by side with the same host
// code: bench/host/bench-builds.sh does that.
//
//   pulsetrail-bench <plug-in library> [--block N] [--passes N] [--panned]
//
// Each pass builds a fresh instance (all 16 steps on, at the centre or, with
// --panned, spread from left to right, step j at pan j / 15; 120 BPM, a step
// of three sixteenths, feedback 0.3), plays it one second of silence to warm up, then
// times the test signal of bench/peers (a noise burst every second for a
// minute, then a decaying tail) in blocks of N frames. It prints the wall-clock
// nanoseconds per frame of each pass, their median and the fastest; pin it to
// one core.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peers/TestSignal.h"
#include "tests/windows/HostInterface.h"

namespace {

constexpr std::int32_t kFirstPanParameter = 17;  // step j's pan is parameter 17 + 2j
constexpr std::int32_t kFeedbackParameter = 52;
constexpr std::int32_t kTempoParameter = 54;
constexpr std::int32_t kStepLengthParameter = 56;
constexpr float kStepLengthThreeSixteenths = 26.0f / 86.0f;

std::intptr_t HOST_CDECL benchCallback(host::Record*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float) {
    return opcode == host::audioMasterVersion ? 2400 : 0;
}

host::MainEntry loadEntry(const char* path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        std::fprintf(stderr, "pulsetrail-bench: cannot load %s (error %lu)\n", path, GetLastError());
        return nullptr;
    }
    void* entry = reinterpret_cast<void*>(GetProcAddress(module, "main"));
#else
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "pulsetrail-bench: cannot load %s: %s\n", path, dlerror());
        return nullptr;
    }
    void* entry = dlsym(module, "main");
#endif
    if (entry == nullptr) std::fprintf(stderr, "pulsetrail-bench: %s exports no main\n", path);
    return reinterpret_cast<host::MainEntry>(entry);
}

// One timed pass; answers nanoseconds per frame, or a negative number when the
// plug-in built no effect or its output held no echo.
double timePass(host::MainEntry entry, const TestSignal& signal, std::int32_t block, bool panned) {
    host::Record* record = entry(benchCallback);
    if (record == nullptr) return -1.0;
    host::Plugin plugin(record);
    plugin.dispatch(host::effOpen);
    plugin.dispatch(host::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(host::effSetBlockSize, 0, block);
    for (std::int32_t step = 0; step < 16; ++step) {
        plugin.setParameter(step, 1.0f);
        if (panned) plugin.setParameter(kFirstPanParameter + 2 * step, static_cast<float>(step) / 15.0f);
    }
    plugin.setParameter(kTempoParameter, 120.0f);
    plugin.setParameter(kStepLengthParameter, kStepLengthThreeSixteenths);
    plugin.setParameter(kFeedbackParameter, 0.3f);
    plugin.dispatch(host::effMainsChanged, 0, 1);

    std::vector<float> silence(static_cast<std::size_t>(block), 0.0f), left(silence), right(silence);
    float* inputs[1] = {silence.data()};
    float* outputs[2] = {left.data(), right.data()};
    for (std::int32_t done = 0; done < TestSignal::kSampleRate; done += block) plugin.process(inputs, outputs, block);

    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t done = 0; done < signal.frames(); done += block) {
        // The effect adds into its outputs. A host clears them before each
        // call, but that is the host's work and is left out of the timing, so
        // the figure is the plug-in's alone: each system's C library clears at
        // its own speed (under Wine the 32-bit msvcrt's memset stores four
        // bytes at a time and cost a fifth of the win32 figure; glibc's stores
        // 32). The sums stay far from overflow over a pass (a minute of echo),
        // and their size does not change what the effect does.
        inputs[0] = const_cast<float*>(signal.samples() + done);
        plugin.process(inputs, outputs, block);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    plugin.dispatch(host::effMainsChanged, 0, 0);
    plugin.close();
    // The outputs hold the sum of every block's echo: none at all means the
    // plug-in did not work. Checked once, outside the timing (each build's
    // maths library has its own fabs, the 32-bit one on the x87 unit).
    double energy = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i)
        energy += std::fabs(static_cast<double>(left[i])) + std::fabs(static_cast<double>(right[i]));
    if (!(energy > 0.0)) return -2.0;
    const double frames = static_cast<double>((signal.frames() + block - 1) / block) * block;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / frames;
}

// Blocks are read straight from the signal, which runs on in silence for
// 8192 frames past its end, so that the last block stays within it.
constexpr std::int32_t kLongestBlock = 8192;

bool readCount(const char* text, std::int32_t lowest, std::int32_t highest, std::int32_t& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < lowest || parsed > highest) return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::int32_t block = 512, passes = 7;
    bool panned = false;
    const char* library = nullptr;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (option == "--block" && k + 1 < argc && readCount(argv[k + 1], 1, kLongestBlock, block)) {
            ++k;
        } else if (option == "--passes" && k + 1 < argc && readCount(argv[k + 1], 1, 1000, passes)) {
            ++k;
        } else if (option == "--panned") {
            panned = true;
        } else if (library == nullptr && option.rfind("--", 0) != 0) {
            library = argv[k];
        } else {
            library = nullptr;
            break;
        }
    }
    if (library == nullptr) {
        std::fprintf(stderr, "usage: %s <plug-in library> [--block 1..8192] [--passes 1..1000] [--panned]\n", argv[0]);
        return 2;
    }
    const host::MainEntry entry = loadEntry(library);
    if (entry == nullptr) return 1;
    const TestSignal signal;
    std::vector<double> figures;
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        const double nanoseconds = timePass(entry, signal, block, panned);
        if (nanoseconds == -1.0) {
            std::fprintf(stderr, "pulsetrail-bench: main answered no effect\n");
            return 1;
        }
        if (nanoseconds < 0.0) {
            std::fprintf(stderr, "pulsetrail-bench: the output held no echo; nothing was measured\n");
            return 1;
        }
        std::printf("pass %d: %.3f ns per frame\n", static_cast<int>(pass + 1), nanoseconds);
        figures.push_back(nanoseconds);
    }
    std::sort(figures.begin(), figures.end());
    std::printf("median: %.3f ns per frame (block %d, %d passes, %d-bit, steps %s)\n", figures[figures.size() / 2],
                static_cast<int>(block), static_cast<int>(passes), static_cast<int>(sizeof(void*) * 8),
                panned ? "panned" : "centred");
    // On a shared machine the fastest pass is the one least disturbed.
    std::printf("fastest: %.3f ns per frame\n", figures.front());
    return 0;
}

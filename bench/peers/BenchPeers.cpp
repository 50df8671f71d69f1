// Measures Pulsetrail side by side with the echoes a musician could pick
// instead, in one process, hosted the same way, interleaved over rounds, and
// prints the cost per frame and each peer's ratio to Pulsetrail.
//
//   bench_peers [--rounds N] [--blocks 64,512,4096] [--cpu N] [--plugin PATH]
//               [--flush-denormals] [--trace] [--only TEXT]
#include <malloc.h>
#include <sched.h>
#include <time.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/peers/EchoCheck.h"
#include "bench/peers/LadspaPeer.h"
#include "bench/peers/Lv2Host.h"
#include "bench/peers/Lv2Peer.h"
#include "bench/peers/PulsetrailPeer.h"
#include "bench/peers/Report.h"
#include "bench/peers/TestSignal.h"

namespace {

constexpr int kMaxBlock = 16384;
constexpr int kMinRounds = 10;

struct Options {
    int rounds = 20;
    std::vector<int> blockLengths = {64, 512, 4096};
    int cpu = -1;
    std::string plugin = PULSETRAIL_PLUGIN_PATH;
    bool flushDenormals = false;
    bool trace = false;
    std::string only;
};

void usage() {
    std::fprintf(stderr,
                 "usage: bench_peers [--rounds N] [--blocks 64,512,4096] [--cpu N] [--plugin PATH] "
                 "[--flush-denormals] [--trace] [--only TEXT]\n"
                 "  --rounds N         interleaved rounds (default 20; fewer than %d only for a quick look)\n"
                 "  --blocks LIST      block lengths, comma-separated, 1 to %d\n"
                 "  --cpu N            the core to pin to (default: the one idle longest over a short look)\n"
                 "  --plugin PATH      the Pulsetrail library (default: this build's)\n"
                 "  --flush-denormals  run with flush-to-zero and denormals-are-zero set, as some hosts do\n"
                 "  --trace            print each run's output level over the first two seconds\n"
                 "  --only TEXT        run only the candidates whose name contains TEXT (for profiling)\n",
                 kMinRounds, kMaxBlock);
}

std::optional<int> parseCount(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1000000) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rounds" && hasValue) {
            const auto value = parseCount(argv[++i]);
            if (!value || *value < 1) return std::nullopt;
            options.rounds = *value;
        } else if (arg == "--blocks" && hasValue) {
            options.blockLengths.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) {
                const auto value = parseCount(item.c_str());
                if (!value || *value < 1 || *value > kMaxBlock) return std::nullopt;
                options.blockLengths.push_back(*value);
            }
            if (options.blockLengths.empty()) return std::nullopt;
        } else if (arg == "--cpu" && hasValue) {
            const auto value = parseCount(argv[++i]);
            if (!value) return std::nullopt;
            options.cpu = *value;
        } else if (arg == "--plugin" && hasValue) {
            options.plugin = argv[++i];
        } else if (arg == "--only" && hasValue) {
            options.only = argv[++i];
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--flush-denormals") {
            options.flushDenormals = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Idle time of every core so far, from /proc/stat, indexed by core number.
std::vector<unsigned long long> idleTimes() {
    std::vector<unsigned long long> idle;
    std::FILE* stat = std::fopen("/proc/stat", "r");
    if (stat == nullptr) return idle;
    char line[512];
    while (std::fgets(line, sizeof line, stat) != nullptr) {
        unsigned cpu = 0;
        unsigned long long user = 0, nice = 0, system = 0, idleTicks = 0;
        if (std::sscanf(line, "cpu%u %llu %llu %llu %llu", &cpu, &user, &nice, &system, &idleTicks) == 5) {
            if (idle.size() <= cpu) idle.resize(cpu + 1, 0);
            idle[cpu] = idleTicks;
        }
    }
    std::fclose(stat);
    return idle;
}

// The core that stayed idle the longest over a short look, so that the
// candidates do not share a core with someone else's busy process.
int quietestCore(const cpu_set_t& allowed) {
    const std::vector<unsigned long long> before = idleTimes();
    timespec pause{0, 300000000};
    nanosleep(&pause, nullptr);
    const std::vector<unsigned long long> after = idleTimes();
    int best = -1;
    unsigned long long bestIdle = 0;
    for (int c = CPU_SETSIZE - 1; c >= 0; --c) {
        if (!CPU_ISSET(c, &allowed)) continue;
        const auto index = static_cast<std::size_t>(c);
        const unsigned long long idle =
            index < before.size() && index < after.size() ? after[index] - before[index] : 0;
        if (best < 0 || idle > bestIdle) {
            best = c;
            bestIdle = idle;
        }
    }
    return best;
}

// Pins this thread to one core so that every candidate runs on the same one.
bool pinToCore(int& cpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    if (cpu < 0) cpu = quietestCore(allowed);
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

double threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// A block-sized channel buffer, aligned as hosts align theirs.
struct ChannelBuffer {
    explicit ChannelBuffer(int frames)
        : data(static_cast<float*>(std::aligned_alloc(64, static_cast<std::size_t>(frames) * sizeof(float)))) {
        std::memset(data, 0, static_cast<std::size_t>(frames) * sizeof(float));
    }
    ~ChannelBuffer() { std::free(data); }
    ChannelBuffer(const ChannelBuffer&) = delete;
    ChannelBuffer& operator=(const ChannelBuffer&) = delete;
    float* data;
};

struct RunResult {
    bool ok = false;
    std::string problem;
    double nsPerFrame = 0.0;
    double firstEchoMs = -1.0;
    long timedWorkerJobs = 0;
};

// Plays the test signal through one fresh instance at one block length. The
// host's work around each call (input copied in, outputs cleared, outputs
// metered) is the same for every candidate, and timed with it.
class Runner {
public:
    explicit Runner(const TestSignal& testSignal)
        : signal(testSignal),
          inputLeft(kMaxBlock),
          inputRight(kMaxBlock),
          outputLeft(kMaxBlock),
          outputRight(kMaxBlock) {
        buffers = {inputLeft.data, inputRight.data, outputLeft.data, outputRight.data, kMaxBlock};
    }

    RunResult run(const Candidate& candidate, int blockLength) {
        RunResult result;
        const int warmUpBlocks = (TestSignal::kSampleRate + blockLength - 1) / blockLength;
        const int blocks = signal.frames() / blockLength;
        peaks.assign(static_cast<std::size_t>(blocks), 0.0f);
        // While an instance is made and warmed up, the heap hands out zero-filled
        // memory, as a fresh process does. LSP Artistic Delay 1.2.5 plays delay
        // memory it never wrote (its output depends on uninitialised heap memory
        // under valgrind); after other instances have come and gone in this
        // process, that memory holds old data and its output runs away.
        mallopt(M_PERTURB, 0xff);
        std::string error;
        std::unique_ptr<PluginInstance> instance = candidate.create(buffers, blockLength, error);
        if (instance) {
            for (int i = 0; i < warmUpBlocks; ++i) playBlock(*instance, i, blockLength);
        }
        mallopt(M_PERTURB, 0);
        if (!instance) {
            result.problem = "cannot be set up: " + error;
            return result;
        }
        const long jobsBefore = instance->workerJobs();
        const double start = threadCpuNanoseconds();
        for (int i = warmUpBlocks; i < blocks; ++i) playBlock(*instance, i, blockLength);
        const double stop = threadCpuNanoseconds();
        result.timedWorkerJobs = instance->workerJobs() - jobsBefore;
        instance.reset();

        result.nsPerFrame = (stop - start) / (static_cast<double>(blocks - warmUpBlocks) * blockLength);
        if (candidate.baseline) {
            result.ok = true;
            return result;
        }
        if (trace) printTrace(candidate, blockLength);
        const EchoVerdict verdict = checkEchoes(peaks, blockLength);
        result.ok = verdict.ok;
        result.problem = verdict.problem;
        result.firstEchoMs = verdict.firstEchoMs;
        return result;
    }

    bool trace = false;

private:
    // The output level of the first two seconds, in 25 ms steps, to see what a candidate does.
    void printTrace(const Candidate& candidate, int blockLength) const {
        std::fprintf(stderr, "%s, block %d: peak per 25 ms from 0 s:\n", candidate.name.c_str(), blockLength);
        const int step = std::max(1, TestSignal::kSampleRate / 40 / blockLength);
        for (std::size_t i = 0;
             i < peaks.size() && i * static_cast<std::size_t>(blockLength) < 2u * TestSignal::kSampleRate; i += step) {
            float loudest = 0.0f;
            for (std::size_t j = i; j < i + static_cast<std::size_t>(step) && j < peaks.size(); ++j) {
                loudest = std::fmax(loudest, peaks[j]);
            }
            std::fprintf(stderr, " %.0e", static_cast<double>(loudest));
        }
        std::fprintf(stderr, "\n");
    }

    void playBlock(PluginInstance& instance, int block, int blockLength) {
        const std::size_t bytes = static_cast<std::size_t>(blockLength) * sizeof(float);
        const float* source = signal.samples() + static_cast<std::ptrdiff_t>(block) * blockLength;
        std::memcpy(inputLeft.data, source, bytes);
        std::memcpy(inputRight.data, source, bytes);
        std::memset(outputLeft.data, 0, bytes);
        std::memset(outputRight.data, 0, bytes);
        instance.process(blockLength);
        // A peak meter as hosts keep one. It works on the bits: the magnitudes of
        // non-negative floats order like their bit patterns, infinity and NaN
        // above every finite value, so one integer maximum finds both the peak
        // and any non-finite sample, and costs the host little.
        std::int32_t loudest = 0;
        for (int i = 0; i < blockLength; ++i) {
            const std::int32_t l = std::bit_cast<std::int32_t>(outputLeft.data[i]) & 0x7fffffff;
            const std::int32_t r = std::bit_cast<std::int32_t>(outputRight.data[i]) & 0x7fffffff;
            loudest = std::max(loudest, std::max(l, r));
        }
        peaks[static_cast<std::size_t>(block)] = loudest >= 0x7f800000 ? NAN : std::bit_cast<float>(loudest);
    }

    const TestSignal& signal;
    ChannelBuffer inputLeft;
    ChannelBuffer inputRight;
    ChannelBuffer outputLeft;
    ChannelBuffer outputRight;
    HostBuffers buffers;
    std::vector<float> peaks;
};

class NoPlugin final : public PluginInstance {
public:
    void process(int) override {}
};

Candidate hostAlone() {
    Candidate result;
    result.name = "Host alone (no plug-in)";
    result.origin = "this harness";
    result.baseline = true;
    result.create = [](const HostBuffers&, int, std::string&) -> std::unique_ptr<PluginInstance> {
        return std::make_unique<NoPlugin>();
    };
    return result;
}

// The echo settings of every candidate: 0.375 s, feedback 0.3, wet only.
std::map<std::string, float> tapSettings() {
    return {{"L Delay [ms]", 375.0f},       {"L Feedback [%]", 30.0f},   {"R/Haas Delay [ms]", 375.0f},
            {"R/Haas Feedback [%]", 30.0f}, {"L Echo Level [dB]", 0.0f}, {"R Echo Level [dB]", 0.0f},
            {"Dry Level [dB]", -70.0f},     {"Cross Mode", 0.0f},        {"Haas Effect", 0.0f},
            {"Swap Outputs", 0.0f}};
}

std::map<std::string, float> cmtSettings() {
    return {{"Delay (Seconds)", 0.375f}, {"Dry/Wet Balance", 1.0f}, {"Feedback", 0.3f}};
}

std::map<std::string, float> calfSettings() {
    // Timing in milliseconds; the left and right times are subdivisions of that
    // period, so 4 of 4 is the period itself. The medium stays at its default.
    return {{"on", 1.0f},     {"timing", 1.0f},   {"ms", 375.0f},      {"subdiv", 4.0f},
            {"time_l", 4.0f}, {"time_r", 4.0f},   {"feedback", 0.3f},  {"amount", 1.0f},
            {"dry", 0.0f},    {"mix_mode", 0.0f}, {"bpm_host", 120.0f}};
}

std::map<std::string, float> lspSettings() {
    // Sixteen lines at one to sixteen sixteenth notes at 120 BPM, like
    // Pulsetrail's sixteen steps, each repeating itself after 0.375 s at 0.3.
    std::map<std::string, float> settings = {{"enabled", 1.0f}, {"dry_on", 0.0f}, {"wet_on", 1.0f},
                                             {"wet", 1.0f},     {"fb", 1.0f},     {"fbg", 1.0f}};
    for (int line = 0; line < 16; ++line) {
        const std::string n = std::to_string(line);
        settings["on" + n] = 1.0f;
        settings["dadd" + n] = 0.125f * static_cast<float>(line + 1);
        settings["fbe" + n] = 1.0f;
        settings["fbg" + n] = 0.3f;
        settings["fbadd" + n] = 0.375f;
    }
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = parseOptions(argc, argv);
    if (!parsed) {
        usage();
        return 2;
    }
    Options options = *parsed;
    if (options.rounds < kMinRounds) {
        std::fprintf(stderr, "note: %d rounds is fewer than the %d the figures are meant for\n", options.rounds,
                     kMinRounds);
    }
    if (!pinToCore(options.cpu)) {
        std::fprintf(stderr, "bench_peers: cannot pin to core %d\n", options.cpu);
        return 1;
    }
    if (options.flushDenormals) _mm_setcsr(_mm_getcsr() | 0x8040);

    // Every library stays loaded for the whole run; the instances are made per run.
    PulsetrailLibrary pulsetrail(options.plugin);
    LadspaLibrary tapLibrary("tap_echo.so");
    LadspaLibrary cmtLibrary("cmt.so");
    Lv2Host lv2;
    if (!pulsetrail.loaded()) {
        std::fprintf(stderr, "bench_peers: %s\n", pulsetrail.error().c_str());
        return 1;
    }
    std::vector<std::string> missing;
    const auto* tap = tapLibrary.find("tap_stereo_echo");
    if (tap == nullptr)
        missing.push_back("TAP Stereo Echo: " +
                          (tapLibrary.loaded() ? "no tap_stereo_echo in tap_echo.so" : tapLibrary.error()));
    const auto* cmt = cmtLibrary.find("fbdelay_1s");
    if (cmt == nullptr)
        missing.push_back("CMT feedback delay: " +
                          (cmtLibrary.loaded() ? "no fbdelay_1s in cmt.so" : cmtLibrary.error()));
    const LilvPlugin* calf = lv2.plugin("http://calf.sourceforge.net/plugins/VintageDelay");
    if (calf == nullptr) missing.push_back("Calf Vintage Delay: no LV2 bundle describes it");
    const LilvPlugin* lsp = lv2.plugin("http://lsp-plug.in/plugins/lv2/art_delay_stereo");
    if (lsp == nullptr) missing.push_back("LSP Artistic Delay: no LV2 bundle describes it");
    for (const LilvPlugin* plugin : {calf, lsp}) {
        if (plugin == nullptr) continue;
        const std::string feature = lv2.missingFeature(plugin);
        if (!feature.empty()) {
            missing.push_back(std::string(lilv_node_as_uri(lilv_plugin_get_uri(plugin))) + " needs " + feature);
        }
    }
    if (!missing.empty()) {
        for (const std::string& problem : missing) std::fprintf(stderr, "bench_peers: %s\n", problem.c_str());
        std::fprintf(stderr, "bench_peers: the peers are installed by scripts/setup-peers.sh\n");
        return 1;
    }

    std::vector<Candidate> candidates = {
        pulsetrail.candidate(),
        pulsetrail.candidate(true),
        ladspaCandidate("TAP Stereo Echo", "LADSPA, tap-plugins", tap, tapSettings(), false),
        ladspaCandidate("CMT feedback delay ×2 (mono pair)", "LADSPA, cmt", cmt, cmtSettings(), true),
        lv2Candidate("Calf Vintage Delay", "LV2, calf-plugins", lv2, calf, calfSettings()),
        lv2Candidate("LSP Artistic Delay, 16 lines", "LV2, lsp-plugins-lv2", lv2, lsp, lspSettings()),
        hostAlone(),
    };
    if (!options.only.empty()) {
        std::erase_if(candidates, [&](const Candidate& c) { return c.name.find(options.only) == std::string::npos; });
        if (candidates.empty()) {
            std::fprintf(stderr, "bench_peers: no candidate's name contains \"%s\"\n", options.only.c_str());
            return 2;
        }
    }

    const TestSignal signal;
    Runner runner(signal);
    runner.trace = options.trace;
    std::vector<CandidateResults> results(candidates.size());
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        results[c].candidate = &candidates[c];
        results[c].nsPerFrame.assign(options.blockLengths.size(), {});
        results[c].firstEchoMs.assign(options.blockLengths.size(), -1.0);
    }

    // One discarded pass first: the core comes up to speed and every library's
    // code and data are paged in before anything counts.
    for (const Candidate& candidate : candidates) runner.run(candidate, options.blockLengths.front());

    // Each round plays every candidate at every block length, starting each
    // round at a different candidate, so that drift of the machine spreads over all.
    std::vector<std::string> failures;
    for (int round = 0; round < options.rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
        for (std::size_t b = 0; b < options.blockLengths.size(); ++b) {
            const int blockLength = options.blockLengths[b];
            std::fprintf(stderr, "  block %d:", blockLength);
            for (std::size_t k = 0; k < candidates.size(); ++k) {
                const std::size_t c = (k + static_cast<std::size_t>(round)) % candidates.size();
                const RunResult run = runner.run(candidates[c], blockLength);
                std::fprintf(stderr, "  %s %.2f", candidates[c].name.c_str(), run.nsPerFrame);
                if (!run.ok) {
                    failures.push_back(candidates[c].name + " at block " + std::to_string(blockLength) + ": " +
                                       run.problem);
                    continue;
                }
                results[c].nsPerFrame[b].push_back(run.nsPerFrame);
                results[c].firstEchoMs[b] = run.firstEchoMs;
                results[c].timedWorkerJobs = std::max(results[c].timedWorkerJobs, run.timedWorkerJobs);
            }
            std::fprintf(stderr, "\n");
        }
        if (!failures.empty()) break;
    }
    if (!failures.empty()) {
        for (const std::string& failure : failures) std::fprintf(stderr, "bench_peers: %s\n", failure.c_str());
        std::fprintf(stderr, "bench_peers: a run that does not echo is not measured; no figures printed\n");
        return 1;
    }

    ReportSettings settings;
    settings.blockLengths = options.blockLengths;
    settings.rounds = options.rounds;
    settings.cpu = options.cpu;
    settings.flushDenormals = options.flushDenormals;
    const bool goalsMet = printReport(settings, results);
    std::fprintf(stderr, goalsMet ? "bench_peers: every goal met\n" : "bench_peers: a goal was missed\n");
    return 0;
}

/*
 * Prints the measured results as Markdown tables on standard output and boils the goals down to
 * one yes or no. printReport writes the cost table and its notes first, then the goals, then each
 * peer's ratios, so a run without a reference row still gets its cost table. Rows are told apart
 * by the flags on their candidate or by the start of its name. Costs are looked up by position in
 * settings.blockLengths, so nsPerFrame must hold an entry for each length, in the same order.
 */
#include "bench/peers/Report.h"

#include <algorithm>
#include <cstdio>

#include "bench/peers/TestSignal.h"

namespace {

// The first flagged row wins. The pointer leads into the caller's vector, so it holds only as long
// as that vector is left unchanged.
const CandidateResults* findReference(const std::vector<CandidateResults>& results) {
    for (const CandidateResults& r : results) {
        if (r.candidate->reference) return &r;
    }
    return nullptr;
}

// A null answer leaves out the goals for the panned steps and the second ratio table.
const CandidateResults* findVariant(const std::vector<CandidateResults>& results) {
    for (const CandidateResults& r : results) {
        if (r.candidate->variant) return &r;
    }
    return nullptr;
}

const CandidateResults* findHostAlone(const std::vector<CandidateResults>& results) {
    for (const CandidateResults& r : results) {
        if (r.candidate->baseline) return &r;
    }
    return nullptr;
}

// Searching backwards from position 0 can match only at the start of the name, which makes this a
// starts-with test. With several matches the earliest row is taken.
const CandidateResults* findByPrefix(const std::vector<CandidateResults>& results, const std::string& prefix) {
    for (const CandidateResults& r : results) {
        if (r.candidate->name.rfind(prefix, 0) == 0) return &r;
    }
    return nullptr;
}

// The position found also indexes nsPerFrame. With lengths 64, 512 and 4096, 512 gives 1 and 256
// gives -1, which callers must test before indexing.
int blockIndex(const ReportSettings& settings, int blockLength) {
    const auto at = std::find(settings.blockLengths.begin(), settings.blockLengths.end(), blockLength);
    return at == settings.blockLengths.end() ? -1 : static_cast<int>(at - settings.blockLengths.begin());
}

// Each peer's median over one of Pulsetrail's at every block length.
void printRatios(const ReportSettings& settings, const std::vector<CandidateResults>& results,
                 const CandidateResults& against) {
    std::printf("\n| Peer |");
    for (int length : settings.blockLengths) std::printf(" block %d |", length);
    std::printf("\n|---|");
    for (std::size_t b = 0; b < settings.blockLengths.size(); ++b) std::printf("---:|");
    std::printf("\n");
    for (const CandidateResults& r : results) {
        // Only peers get a line: Pulsetrail's own two rows and the host-alone row are passed over.
        if (r.candidate->reference || r.candidate->variant || r.candidate->baseline) continue;
        std::printf("| %s |", r.candidate->name.c_str());
        for (std::size_t b = 0; b < settings.blockLengths.size(); ++b) {
            // A peer at 30 ns against 12 ns prints 2.50×. The divisor needs at least one round,
            // since the median of an empty list is 0.
            std::printf(" %.2f× |", median(r.nsPerFrame[b]) / median(against.nsPerFrame[b]));
        }
        std::printf("\n");
    }
}

// Rounds of 12, 10 and 11 give "11.00 [10.00–12.00]". The list must not be empty, because the
// lowest and highest are read through iterators that would then point at its end.
std::string cell(const std::vector<double>& values) {
    char text[64];
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::snprintf(text, sizeof text, "%.2f [%.2f–%.2f]", median(values), *low, *high);
    return text;
}

}  // namespace

// Takes a copy because sorting reorders it, and the caller's rounds must keep their order. 3, 1, 2
// gives 2; 4, 1, 3, 2 gives the mean of the middle pair, 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

bool printReport(const ReportSettings& settings, const std::vector<CandidateResults>& results) {
    const std::size_t blocks = settings.blockLengths.size();
    // The one-core column uses block 512 if it was run, otherwise the first length, so
    // blockLengths needs at least one entry.
    const int cpuAt = blockIndex(settings, 512) >= 0 ? blockIndex(settings, 512) : 0;
    std::printf("\n### CPU time per frame\n\n");
    std::printf(
        "44.1 kHz; delay 0.375 s, feedback 0.3, wet only; input: %d noise bursts of %.0f ms, one a "
        "second, then %.0f s of decaying tail (and one more burst in the warm-up). Nanoseconds of thread CPU time per "
        "frame, median "
        "[min–max] over %d interleaved rounds, a fresh instance per run after %s warm-up, one "
        "pinned core (CPU %d)%s. The host-alone row is the harness's own work around each call "
        "(copying the input in, clearing the outputs, metering them); it is included in every row.\n\n",
        TestSignal::kBursts - 1, TestSignal::kBurstSeconds * 1000.0, TestSignal::kTailSeconds, settings.rounds,
        "1 s of", settings.cpu, settings.flushDenormals ? ", denormals flushed to zero" : "");
    std::printf("| Plug-in | Interface, Debian package |");
    for (int length : settings.blockLengths) std::printf(" block %d |", length);
    std::printf(" one core at block %d | first echo |\n|---|---|", settings.blockLengths[cpuAt]);
    for (std::size_t b = 0; b < blocks; ++b) std::printf("---:|");
    std::printf("---:|---:|\n");
    for (const CandidateResults& r : results) {
        std::printf("| %s | %s |", r.candidate->name.c_str(), r.candidate->origin.c_str());
        for (std::size_t b = 0; b < blocks; ++b) std::printf(" %s |", cell(r.nsPerFrame[b]).c_str());
        // Nanoseconds per frame times frames per second is the CPU time spent on one second of
        // sound; the factors turn it into seconds and then per cent. 100 ns gives 0.441 %.
        const double share = median(r.nsPerFrame[cpuAt]) * TestSignal::kSampleRate * 1e-9 * 100.0;
        std::printf(" %.3f %% |", share);
        // The front entry belongs to the first block length, the one the note below the table
        // names. -1 stands for no echo time and prints as a dash.
        const double echo = r.firstEchoMs.empty() ? -1.0 : r.firstEchoMs.front();
        if (r.candidate->baseline || echo < 0.0) {
            std::printf(" – |\n");
        } else {
            std::printf(" %.0f ms |\n", echo);
        }
    }
    std::printf(
        "\nFirst echo: the start of the first block after the first burst that peaks above -26 dB "
        "(the bursts peak near 0 dB), measured at block %d. Every run was also checked for an "
        "echo after every burst.\n",
        settings.blockLengths.front());
    for (const CandidateResults& r : results) {
        if (r.timedWorkerJobs > 0) {
            std::printf(
                "%s did up to %ld worker jobs inside a timed run; they ran on the measured thread "
                "and are in its figures.\n",
                r.candidate->name.c_str(), r.timedWorkerJobs);
        }
    }

    const CandidateResults* reference = findReference(results);
    // Every goal and ratio is measured against the reference, so without one nothing can be
    // missed.
    if (reference == nullptr) return true;
    bool allMet = true;
    std::printf("\n### Goals\n\n");
    const int at512 = blockIndex(settings, 512);
    const int at64 = blockIndex(settings, 64);
    // A peer that did not run, or a run without block 512, skips the goal and does not count as a
    // miss. The unrounded ratio is compared: 1.996 prints as 2.00 yet misses a goal of 2. The goal
    // itself prints without decimals, so a fractional one would show rounded.
    auto peerGoal = [&](const char* prefix, double least) {
        const CandidateResults* peer = findByPrefix(results, prefix);
        if (peer == nullptr || at512 < 0) return;
        const double ratio = median(peer->nsPerFrame[at512]) / median(reference->nsPerFrame[at512]);
        const bool met = ratio >= least;
        // Once one goal is missed, later ones that are met cannot turn the answer back to true.
        allMet = allMet && met;
        std::printf("- Block 512: %s costs %.2f times Pulsetrail (goal: at least %.0f): %s\n",
                    peer->candidate->name.c_str(), ratio, least, met ? "met" : "MISSED");
    };
    peerGoal("TAP Stereo Echo", 2.0);
    peerGoal("Calf Vintage Delay", 6.0);
    if (at64 >= 0 && at512 >= 0) {
        const double ratio = median(reference->nsPerFrame[at64]) / median(reference->nsPerFrame[at512]);
        const bool met = ratio <= 1.5;
        allMet = allMet && met;
        std::printf("- Pulsetrail at block 64 costs %.2f times its own block-512 figure (goal: at most 1.5): %s\n",
                    ratio, met ? "met" : "MISSED");
    }

    // The same steps panned across the field: every tap is scaled on one side.
    const CandidateResults* panned = findVariant(results);
    const CandidateResults* tap = findByPrefix(results, "TAP Stereo Echo");
    const CandidateResults* cmt = findByPrefix(results, "CMT feedback delay");
    if (panned != nullptr) {
        // For information only: this ratio has no goal and leaves allMet alone.
        if (at512 >= 0) {
            std::printf("- Block 512: %s costs %.2f times the centred steps\n", panned->candidate->name.c_str(),
                        median(panned->nsPerFrame[at512]) / median(reference->nsPerFrame[at512]));
        }
        if (tap != nullptr && at512 >= 0) {
            // Here Pulsetrail is on top and the peer below, the reverse of peerGoal, so a smaller
            // ratio is better.
            const double ratio = median(panned->nsPerFrame[at512]) / median(tap->nsPerFrame[at512]);
            const bool met = ratio <= 0.35;
            allMet = allMet && met;
            std::printf("- Block 512: %s costs %.2f times %s (goal: at most 0.35): %s\n",
                        panned->candidate->name.c_str(), ratio, tap->candidate->name.c_str(), met ? "met" : "MISSED");
            // The same with the harness's own work, which every row holds, taken out of both.
            const CandidateResults* host = findHostAlone(results);
            // The shared harness cost pulls ratios towards 1. With 8 ns panned, 22 ns for the peer
            // and 2 ns for the host, 0.36 becomes 6 / 20 = 0.30. The goal is still judged on the
            // figure with the harness included.
            if (host != nullptr) {
                const double own = median(host->nsPerFrame[at512]);
                std::printf("  (net of the host-alone row: %.2f; the centred steps: %.2f)\n",
                            (median(panned->nsPerFrame[at512]) - own) / (median(tap->nsPerFrame[at512]) - own),
                            (median(reference->nsPerFrame[at512]) - own) / (median(tap->nsPerFrame[at512]) - own));
            }
        }
        // The null test sits in the loop condition, so without this peer no round is made. Each
        // block length is a goal of its own, and an equal cost counts as missed.
        for (std::size_t b = 0; cmt != nullptr && b < blocks; ++b) {
            const double ratio = median(panned->nsPerFrame[b]) / median(cmt->nsPerFrame[b]);
            const bool met = ratio < 1.0;
            allMet = allMet && met;
            std::printf("- Block %d: %s costs %.2f times %s (goal: below 1): %s\n", settings.blockLengths[b],
                        panned->candidate->name.c_str(), ratio, cmt->candidate->name.c_str(), met ? "met" : "MISSED");
        }
    }

    std::printf("\n### Each peer's cost relative to Pulsetrail\n\n");
    std::printf(
        "Peer median / Pulsetrail median at the same block length; above 1 the peer takes more of "
        "the machine. With the 16 steps at the centre:\n");
    printRatios(settings, results, *reference);
    if (panned != nullptr) {
        std::printf("\nWith the 16 steps panned from left to right:\n");
        printRatios(settings, results, *panned);
    }
    return allMet;
}

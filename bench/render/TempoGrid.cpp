// The tempo measurement over the whole grid of loops made to order: every
// groove of tests/support/DrumGrooves at 14 tempi from 60 to 200 BPM, with
// every kit (three synthesised, three recorded from LMMS's samples where
// installed) at 44.1, 48 and 96 kHz: 1764 loops. Prints each loop that comes
// out wrong (tempoIsRight: within 0.2 BPM, either octave for a groove heard in
// both) and a total; exits 1 when any is wrong. test_tempo checks a reduced
// grid of the same loops in every run; this is the full one, by hand:
//
//   cmake --build build/release --target tempo_grid
//   build/release/bench/render/tempo_grid [--seconds S] [--jobs N] [--all]
//
// --seconds: each loop's length (12 by default); --jobs: threads (4);
// --all: every loop's line, right or wrong, in grid order (to compare two
// versions of the measurement with diff); --groove, --tempo: only the loops of
// that groove (its name, e.g. "two-step") or that tempo.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DrumGrooves.h"
#include "tools/OnsetEnvelope.h"
#include "tools/TempoEstimate.h"

namespace {

constexpr double kTempi[] = {60, 70, 80, 87, 90, 100, 110, 120, 128, 140, 150, 160, 174, 200};
constexpr int kRates[] = {44100, 48000, 96000};

struct Cell {
    const grooves::Groove* groove;
    double bpm;
    int rate;
    std::size_t kit;
    grooves::LoopRecipe recipe;
    // What came out: the shown tempo and its alternative, 0 when refused.
    double shown = 0.0;
    double alternative = 0.0;
    bool right = false;
};

struct Options {
    double seconds = 12.0;
    int jobs = 4;
    bool all = false;
    std::string groove;  // empty: every groove
    double tempo = 0.0;  // 0: every tempo
};

Options optionsFrom(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all") == 0) {
            options.all = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            options.seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--groove") == 0 && i + 1 < argc) {
            options.groove = argv[++i];
        } else if (std::strcmp(argv[i], "--tempo") == 0 && i + 1 < argc) {
            options.tempo = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            options.jobs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: tempo_grid [--seconds S] [--jobs N] [--all] [--groove NAME] [--tempo BPM]\n");
            std::exit(2);
        }
    }
    if (!(options.seconds >= 4.0)) {
        std::fprintf(stderr, "tempo_grid: --seconds takes 4 or more\n");
        std::exit(2);
    }
    return options;
}

void measure(Cell& cell, const grooves::Kit& kit) {
    grooves::LoopSource source(grooves::makeLoop(*cell.groove, kit, cell.recipe));
    std::optional<TempoEstimate> estimate = estimateTempo(onsetEnvelopeOf(source));
    if (!estimate) return;
    // The tool gives the tempo in the plug-in's tenths.
    cell.shown = std::round(estimate->bpm * 10.0) / 10.0;
    cell.alternative = std::round(estimate->alternative * 10.0) / 10.0;
    cell.right = grooves::tempoIsRight(*cell.groove, cell.bpm, cell.shown, estimate->alternative);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = optionsFrom(argc, argv);
    std::map<int, std::vector<grooves::Kit>> kits;
    for (int rate : kRates) kits[rate] = grooves::kitsAt(rate);
    std::vector<Cell> cells;
    unsigned turns = 0;  // each loop's own variations, the same whichever part of the grid runs
    for (const grooves::Groove* groove : grooves::kAllGrooves)
        for (double bpm : kTempi)
            for (int rate : kRates)
                for (std::size_t kit = 0; kit < kits[rate].size(); ++kit) {
                    Cell cell{groove, bpm, rate, kit, {}};
                    const unsigned turn = turns++;
                    cell.recipe.bpm = bpm;
                    cell.recipe.sampleRate = rate;
                    cell.recipe.seconds = options.seconds;
                    cell.recipe.channels = static_cast<int>(turn % 2) + 1;
                    cell.recipe.leadInSeconds = turn % 3 == 0 ? 0.0 : 0.25;
                    cell.recipe.seed = turn + 1;
                    if ((options.groove.empty() || options.groove == groove->name) &&
                        (options.tempo == 0.0 || options.tempo == bpm))
                        cells.push_back(cell);
                }

    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < options.jobs; ++j)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < cells.size();)
                measure(cells[i], kits[cells[i].rate][cells[i].kit]);
        });
    for (std::thread& worker : workers) worker.join();

    int wrong = 0;
    double largestError = 0.0;
    for (const Cell& cell : cells) {
        if (cell.right) {
            // The error of whichever octave was right.
            double error = std::fabs(cell.shown - cell.bpm);
            if (std::fabs(cell.alternative - cell.bpm) < error) error = std::fabs(cell.alternative - cell.bpm);
            if (std::fabs(cell.shown - cell.bpm / 2.0) < error) error = std::fabs(cell.shown - cell.bpm / 2.0);
            largestError = std::max(largestError, error);
        } else {
            ++wrong;
        }
        if (!cell.right || options.all) {
            char result[64] = "refused";
            if (cell.shown > 0.0) std::snprintf(result, sizeof result, "%.1f (or %.1f)", cell.shown, cell.alternative);
            std::printf("%s: %s at %.0f BPM, %d Hz, %s: %s\n", cell.right ? "right" : "WRONG", cell.groove->name,
                        cell.bpm, cell.rate, kits[cell.rate][cell.kit].name.c_str(), result);
        }
    }
    std::printf("%zu loops of %.0f s: %zu right (largest error %.2f BPM), %d wrong\n", cells.size(), options.seconds,
                cells.size() - static_cast<std::size_t>(wrong), largestError, wrong);
    return wrong == 0 ? 0 : 1;
}

// The tables the benchmark prints: cost per frame of every candidate, the
// checks, the goals, and last each peer's ratio to Pulsetrail.
#pragma once

#include <string>
#include <vector>

#include "bench/peers/PluginInstance.h"

struct CandidateResults {
    const Candidate* candidate = nullptr;
    std::vector<std::vector<double>> nsPerFrame;  // [block length index][round]
    std::vector<double> firstEchoMs;              // [block length index], from the last run
    long timedWorkerJobs = 0;                     // most LV2 worker jobs inside one timed run
};

struct ReportSettings {
    std::vector<int> blockLengths;
    int rounds = 0;
    int cpu = -1;
    bool flushDenormals = false;
};

double median(std::vector<double> values);

// Answers false when a goal is missed.
bool printReport(const ReportSettings& settings, const std::vector<CandidateResults>& results);

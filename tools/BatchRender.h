// Many inputs rendered into one folder: each file as its own single render in
// a process of its own (a fresh plug-in instance, its own failure), a few at
// once, reported in the order given.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct BatchJob {
    std::string input;
    std::string output;
};

// DIR/<input's file name>, with its extension replaced by `format` (".flac" or
// "flac") unless that is empty. Two outputs of one name, or an output that is
// one of the inputs, are a usage failure.
std::vector<BatchJob> batchJobs(const std::vector<std::string>& inputs, const std::string& folder,
                                const std::string& format);

// The number of processors, for the default --jobs.
int processorCount();

// Creates the folder if needed, runs `renderOne` for every job in child
// processes, `parallel` at a time, prints each file's line and a total, and
// answers 0 when all succeeded, else the exit code of the first that failed.
int runBatch(const std::vector<BatchJob>& jobs, const std::string& folder, int parallel,
             const std::function<int(const BatchJob&)>& renderOne);

// Judges a run from the peak level of each output block: the output stayed
// finite and bounded, and an echo followed every burst, so that no candidate
// is timed doing nothing.
#pragma once

#include <string>
#include <vector>

struct EchoVerdict {
    bool ok = true;
    std::string problem;        // why the run does not count, when !ok
    double firstEchoMs = -1.0;  // start of the first block after the first burst above -26 dB
};

// `peaks` holds max(|left|, |right|) of every block of `blockLength` frames from
// the start of the signal (NaN where a block was not finite).
EchoVerdict checkEchoes(const std::vector<float>& peaks, int blockLength);

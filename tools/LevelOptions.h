// The levels of the dry input and of the echo in the output, as `render` and
// `live` take them: --dry DB, --wet DB and --wet-only.
#pragma once

#include <string>

#include "tools/CommandLine.h"

struct LevelOptions {
    float dryGain = 1.0f;
    float wetGain = 1.0f;
    bool wetOnly = false;
    bool dryGiven = false;

    // Takes --dry DB, --wet DB or --wet-only if one comes next; answers whether it did.
    bool takeOption(CommandLine& line);
    // Once the options are read: --wet-only with --dry is a usage error.
    void refuseDryWithWetOnly(const CommandLine& line) const;
    // "; dry -3.0 dB, wet -6.0 dB", or "" at the unit levels.
    std::string describe() const;
};

// The gain of a level in decibels; -inf is 0.
float gainOf(double decibels);
// "+0.0 dB", "-6.0 dB", "-inf dB".
std::string levelText(float gain);

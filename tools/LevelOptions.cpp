/*
 * Reads the dry and wet level options, given in decibels, into linear gains, and turns gains back
 * into text for messages.
 */
#include "tools/LevelOptions.h"

#include <cmath>
#include <cstdio>

bool LevelOptions::takeOption(CommandLine& line) {
    std::string value;
    if (line.flag("--wet-only")) {
        wetOnly = true;
        dryGain = 0.0f;
    } else if (line.option("--dry", value)) {
        // Remembered apart from the gain, so the clash with --wet-only is found in whichever order
        // the two were given.
        dryGiven = true;
        dryGain = gainOf(CommandLine::decibels("--dry", value));
    } else if (line.option("--wet", value)) {
        wetGain = gainOf(CommandLine::decibels("--wet", value));
    } else {
        return false;
    }
    return true;
}

void LevelOptions::refuseDryWithWetOnly(const CommandLine& line) const {
    if (wetOnly && dryGiven) line.fail("--wet-only leaves the dry signal out; it does not go with --dry");
}

std::string LevelOptions::describe() const {
    // An exact comparison works here, since 0 dB gives a gain of exactly 1.
    if (dryGain == 1.0f && wetGain == 1.0f) return "";
    return "; dry " + levelText(dryGain) + ", wet " + levelText(wetGain);
}

// -6 dB gives 10^(-0.3), about 0.501.
float gainOf(double decibels) {
    return std::isinf(decibels) ? 0.0f : static_cast<float>(std::pow(10.0, decibels / 20.0));
}

std::string levelText(float gain) {
    // Zero is handled apart because its logarithm is not finite.
    if (gain == 0.0f) return "-inf dB";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", 20.0 * std::log10(static_cast<double>(gain)));
    return text;
}

/*
 * Replaces a tempo=auto setting with a measured tempo in two steps. takeAutoTempo puts a valid
 * placeholder in its place and answers the index; applyDetectedTempo later reads the sound file,
 * estimates its tempo and overwrites that index. The settings must keep their order between the
 * two calls, or another setting is overwritten. The setting and the report round through the same
 * helper, so both show the same tempo.
 */
#include "tools/TempoDetector.h"

#include <cmath>
#include <cstdio>

#include "tools/Console.h"
#include "tools/OnsetEnvelope.h"
#include "tools/ToolFailure.h"

namespace {

// The plug-in takes its tempo in tenths of a BPM.
std::string tenths(double bpm) {
    char text[32];
    // Rounding first sends exact halves upwards: 120.25 becomes 1202.5, then 1203, and prints as
    // 120.3.
    std::snprintf(text, sizeof text, "%.1f", std::round(bpm * 10.0) / 10.0);
    return text;
}

const char* confidenceWord(TempoConfidence confidence) {
    switch (confidence) {
        case TempoConfidence::kHigh:
            return "high";
        case TempoConfidence::kMedium:
            return "medium";
        default:
            return "low";
    }
}

}  // namespace

std::optional<TempoEstimate> detectTempo(AudioSource& source) { return estimateTempo(onsetEnvelopeOf(source)); }

std::optional<std::size_t> takeAutoTempo(std::vector<std::string>& settings) {
    for (std::size_t i = 0; i < settings.size(); ++i) {
        std::string lowered = settings[i];
        for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lowered != "tempo=auto") continue;
        settings[i] = "tempo=120";
        return i;
    }
    return std::nullopt;
}

std::string tempoReport(const TempoEstimate& estimate) {
    char text[320];
    // These limits are the ones estimateTempo sets for high and medium confidence, but confidence
    // also depends on how many beats have an onset, so a clear octave can still come with low
    // confidence.
    const char* octave = estimate.octaveMargin >= 1.5    ? "the octave clear"
                         : estimate.octaveMargin >= 1.15 ? "the octave fairly clear"
                                                         : "the octave unclear";
    std::snprintf(text, sizeof text,
                  "tempo %s BPM, detected (or %s); confidence %s: an onset on %d of %d beats, %.1f ms from the "
                  "beat on average, %s",
                  tenths(estimate.bpm).c_str(), tenths(estimate.alternative).c_str(),
                  confidenceWord(estimate.confidence), estimate.beatsWithOnset, estimate.beats,
                  estimate.gridDeviationSeconds * 1000.0, octave);
    return text;
}

void applyDetectedTempo(const std::string& path, std::vector<std::string>& settings, std::size_t position) {
    SoundReader reader(path);
    std::optional<TempoEstimate> estimate = detectTempo(reader);
    // On this failure the settings still hold the placeholder, so the exception must stop the
    // render.
    if (!estimate)
        throw ToolFailure(exitcode::kInput,
                          "tempo=auto: " + console::inputName(path) +
                              " has no steady beat to take a tempo from; give one with --set tempo=N");
    settings[position] = "tempo=" + tenths(estimate->bpm);
    if (!console::quiet()) {
        std::fprintf(console::results(), "pulsetrail: %s\n", tempoReport(*estimate).c_str());
        std::fflush(console::results());
    }
}

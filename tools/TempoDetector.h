// --set tempo=auto: the input's own tempo, measured before the render (see
// tools/TempoEstimate.h for how), folded into the plug-in's 50..250 BPM and
// given in its tenths.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/SoundFiles.h"
#include "tools/TempoEstimate.h"

// The tempo of `source`, read to its end, or nothing when it has no steady beat.
std::optional<TempoEstimate> detectTempo(AudioSource& source);

// Finds "tempo=auto" among the settings, puts "tempo=120" in its place so
// that the others can be checked, and answers its position.
std::optional<std::size_t> takeAutoTempo(std::vector<std::string>& settings);

// "tempo 87.0 BPM, detected (or 174.0); confidence high: ..." for `estimate`.
std::string tempoReport(const TempoEstimate& estimate);

// Reads `path`, detects its tempo and puts it at `position` of the settings;
// prints tempoReport. No steady beat is an input failure that suggests --set tempo=N.
void applyDetectedTempo(const std::string& path, std::vector<std::string>& settings, std::size_t position);

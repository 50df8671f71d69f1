// Finds a loop's tempo before it is rendered: aubio's beat tracker, then a
// straight line fitted through the steady beats, folded into the plug-in's
// 50..250 BPM.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/SoundFiles.h"

// The tempo of `source` in BPM, or nothing when it has no steady beat.
std::optional<double> detectTempo(AudioSource& source);

// Finds "tempo=auto" among the settings, puts "tempo=120" in its place so
// that the others can be checked, and answers its position.
std::optional<std::size_t> takeAutoTempo(std::vector<std::string>& settings);

// Reads `path`, detects its tempo and puts it at `position` of the settings;
// prints "tempo 100.0 BPM, detected". No steady beat is an input failure that
// suggests --set tempo=N.
void applyDetectedTempo(const std::string& path, std::vector<std::string>& settings, std::size_t position);

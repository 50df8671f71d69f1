// --events FILE.csv|FILE.json: the onsets and taps of a render for scripts,
// one row (or object) each, in the order they happen.
#pragma once

#include <string>

#include "tools/RenderEvents.h"

// A usage failure unless `path` ends in .csv or .json.
void checkEventFileName(const std::string& path);

// Writes the events safely (a failure leaves no partial file); `sampleRate` is
// the input file's, which the samples count in.
void writeEventFile(const std::string& path, const RenderEvents& events, int sampleRate);

// The tempo `pulsetrail live --sync` gives the plug-in from JACK's transport:
// the beats per minute clamped to the plug-in's 50..250 and taken to the tenth
// the engine plays, so that what is written reads back the same and a change
// smaller than a tenth writes nothing.
#pragma once

#include <cmath>

#include "parameters/ValueScales.h"

// Not a number for a tempo that is none.
inline float syncedTempo(double beatsPerMinute) {
    if (!(beatsPerMinute > 0.0) || std::isinf(beatsPerMinute)) return NAN;
    const double clamped = beatsPerMinute < 50.0 ? 50.0 : (beatsPerMinute > 250.0 ? 250.0 : beatsPerMinute);
    // As tempo=BPM is written: a float, which the plug-in keeps as its 0..1
    // value and plays in tenths.
    const float bpm = static_cast<float>(clamped);
    const float normalized = static_cast<float>((static_cast<double>(bpm) - 50.0) / 200.0);
    return tempoFromTenths(tempoTenths(normalized));
}

// A steady loop's tempo from its onset envelope, measured over the whole file.
//
// 1. Pulse: the autocorrelation of the loud hits (of every hit, where the loud
//    ones do not repeat), scored at the first four multiples of every period
//    from 50 to 250 BPM. Every multiple of the beat repeats as well as the
//    beat, so while four, three or two times as fast scores nearly as well as
//    the best, that is taken.
// 2. Period: refined by folding the envelope at candidate periods near the
//    pulse (a period that is off smears the folded hits), on the first 16 s
//    and then on four times as much at each pass up to the whole file; then a
//    straight line through the hits on the beats, placed between frames.
// 3. Octave: of the pulse's doublings and halvings within 50..250 BPM, from
//    the slowest up, the next faster one is the beat while the points halfway
//    between the beats (or a quarter of the way: a bar is not a beat) hold a
//    hit often enough, a hit being at least 40 % of the typical beat's
//    strength: a kick and a snare on alternate beats are two beats, hats
//    between the beats with now and then a kick are not. A level slower than
//    60 BPM whose beats are split in four by onsets, however quiet (one at
//    each quarter, halfway and three-quarter point) is a bar or half a bar,
//    neither the beat nor the alternative: one kick a bar with a quiet hat on
//    every beat is heard at the hats' tempo or half of it. The octave nearest
//    to being chosen the other way is the alternative.
// 4. Trust: how many beats of the grid have an onset on them, how far those
//    onsets lie from the grid, and how clear the octave was. A sound with no
//    repeating pattern, or with fewer than four beats on the grid or onsets
//    on fewer than half of them, has no tempo.
#pragma once

#include <optional>

#include "tools/OnsetEnvelope.h"

enum class TempoConfidence { kHigh, kMedium, kLow };

struct TempoEstimate {
    double bpm = 0.0;          // 50..250
    double alternative = 0.0;  // the other octave, 50..250
    int beats = 0;             // beats of the grid from the first onset to the last
    int beatsWithOnset = 0;
    double gridDeviationSeconds = 0.0;  // rms distance of those onsets from the grid
    // How far the octave's decisions were from going the other way: the
    // smallest ratio between a halfway point's share and its threshold (>= 1).
    double octaveMargin = 1.0;
    TempoConfidence confidence = TempoConfidence::kLow;
};

// Nothing when the envelope holds no periodic pattern of onsets.
std::optional<TempoEstimate> estimateTempo(const OnsetEnvelope& envelope);

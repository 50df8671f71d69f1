#include "tools/TempoEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr double kSlowest = 50.0;
constexpr double kFastest = 250.0;
constexpr int kMultiples = 4;
// The coarse search's step between candidate tempi (a ratio).
constexpr double kCoarseStep = 1.001;
// The first refinement looks this far (a ratio) either side of the coarse period.
constexpr double kRefineRange = 0.015;
constexpr double kFirstSpanSeconds = 16.0;
// Steps of the refinement, as a share of the smear that one frame of drift over the span causes.
constexpr double kRefineStep = 0.25;
// Below this the autocorrelation shows no repeating pattern at any period.
constexpr double kLeastPeriodicity = 0.4;
// A faster period that repeats this nearly as well as the best is taken instead.
constexpr double kNearlyAsPeriodic = 0.9;
// A point between two beats holds a hit when its strength is at least this
// share of the typical beat's.
constexpr double kHitShare = 0.4;
// The typical beat's strength: three quarters of the beats are no stronger.
constexpr double kTypicalBeat = 0.75;
// The share of the points between the beats that must hold hits for the next
// faster octave to be the beat: a loop whose every other beat is a hit (a
// kick and snare on alternate beats) has all of them; one whose eighths are
// hats with now and then a kick has a quarter or so.
constexpr double kEvenBeats = 0.36;
// A level slower than 60 BPM (a beat longer than a second) whose quarter,
// halfway and three-quarter points hold an onset, however quiet, on this share
// of its beats is a bar or half a bar of a faster beat, never the beat or its
// alternative: one kick a bar with a hat on every beat is not a beat of 50 BPM.
// (59: a level of 60 BPM, half of a 120 BPM loop, is measured within a few
// hundredths of it, on both sides, and stays what the rule above makes it.)
constexpr double kSlowestBeat = 59.0;
constexpr double kMarkedQuarters = 0.75;
constexpr int kFewestBeats = 4;
// The line through the hits takes those within this share of a period of a beat.
constexpr double kFitTolerance = 0.08;
constexpr int kFewestFitted = 6;
constexpr double kLeastCoverage = 0.5;

using Signal = std::vector<double>;

// The envelope's rises above its own local mean (over ±0.1 s): what repeats is
// the hits, not the loudness of a passage.
Signal risesOf(const std::vector<float>& envelope, double frameSeconds) {
    const std::size_t n = envelope.size();
    const std::size_t reach = static_cast<std::size_t>(std::lround(0.1 / frameSeconds));
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + envelope[i];
    Signal rises(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t from = i > reach ? i - reach : 0;
        std::size_t to = std::min(n, i + reach + 1);
        double mean = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
        rises[i] = std::max(0.0, envelope[i] - mean);
    }
    return rises;
}

// Autocorrelation at lags 0..maxLag, each lag's sum divided by its number of
// terms and the whole by lag 0's.
Signal autocorrelation(const Signal& x, std::size_t maxLag) {
    const std::size_t n = x.size();
    Signal r(maxLag + 1, 0.0);
    for (std::size_t lag = 0; lag <= maxLag && lag < n; ++lag) {
        double sum = 0.0;
        const double* a = x.data();
        const double* b = x.data() + lag;
        const std::size_t terms = n - lag;
        for (std::size_t i = 0; i < terms; ++i) sum += a[i] * b[i];
        r[lag] = sum / static_cast<double>(terms);
    }
    const double atZero = r[0];
    if (atZero > 0.0)
        for (double& value : r) value /= atZero;
    return r;
}

double interpolated(const Signal& r, double at) {
    std::size_t i = static_cast<std::size_t>(at);
    if (i + 1 >= r.size()) return 0.0;
    double fraction = at - static_cast<double>(i);
    return r[i] + fraction * (r[i + 1] - r[i]);
}

// The autocorrelation at the first multiples of `period` (in frames).
double combScore(const Signal& r, double period) {
    double sum = 0.0;
    int count = 0;
    for (int m = 1; m <= kMultiples; ++m) {
        double lag = m * period;
        if (lag + 1.0 >= static_cast<double>(r.size())) break;
        // The highest point near each multiple: the hits of a loop are not all on exact frames.
        double best = interpolated(r, lag);
        for (double nudge : {-1.0, 1.0}) best = std::max(best, interpolated(r, lag + nudge));
        sum += best;
        ++count;
    }
    return count == 0 ? 0.0 : sum / count;
}

// The tempo whose period the autocorrelation `r` shows best, or nothing when
// no period repeats clearly.
std::optional<double> pulseOf(const Signal& r, double frame) {
    if (!(r[0] > 0.0)) return std::nullopt;
    double bestScore = 0.0;
    double bestBpm = 0.0;
    for (double bpm = kSlowest; bpm <= kFastest; bpm *= kCoarseStep) {
        double score = combScore(r, 60.0 / bpm / frame);
        if (score > bestScore) {
            bestScore = score;
            bestBpm = bpm;
        }
    }
    if (bestScore < kLeastPeriodicity) return std::nullopt;
    // Every multiple of a loop's beat repeats as well as the beat: while four,
    // three or two times as fast repeats nearly as well, the fastest of them
    // is taken instead.
    for (bool faster = true; faster;) {
        faster = false;
        for (double factor : {4.0, 3.0, 2.0}) {
            double candidate = bestBpm * factor;
            if (candidate > kFastest) continue;
            double score = 0.0;
            for (double nudge = 0.995; nudge <= 1.005; nudge *= kCoarseStep)
                score = std::max(score, combScore(r, 60.0 / (candidate * nudge) / frame));
            if (score >= kNearlyAsPeriodic * bestScore) {
                bestBpm = candidate;
                faster = true;
                break;
            }
        }
    }
    return bestBpm;
}

// The mean of `x` at each phase of `period` (in frames), over the first
// `frames` frames; each frame shares itself between its two nearest bins.
Signal foldedProfile(const Signal& x, std::size_t frames, double period) {
    const int bins = std::max(16, static_cast<int>(std::lround(period)));
    Signal sum(static_cast<std::size_t>(bins), 0.0);
    Signal weight(static_cast<std::size_t>(bins), 0.0);
    const double binsPerFrame = bins / period;
    double position = 0.0;
    for (std::size_t i = 0; i < frames; ++i, position += binsPerFrame) {
        if (position >= bins) position -= bins;
        std::size_t bin = std::min(static_cast<std::size_t>(position), sum.size() - 1);
        double fraction = position - static_cast<double>(bin);
        std::size_t next = bin + 1 == sum.size() ? 0 : bin + 1;
        sum[bin] += (1.0 - fraction) * x[i];
        weight[bin] += 1.0 - fraction;
        sum[next] += fraction * x[i];
        weight[next] += fraction;
    }
    for (std::size_t b = 0; b < sum.size(); ++b) sum[b] = weight[b] > 0.0 ? sum[b] / weight[b] : 0.0;
    return sum;
}

// How sharply the hits line up when folded at `period`: the variance of the profile.
double sharpness(const Signal& x, std::size_t frames, double period) {
    Signal profile = foldedProfile(x, frames, period);
    double mean = 0.0;
    for (double value : profile) mean += value;
    mean /= static_cast<double>(profile.size());
    double variance = 0.0;
    for (double value : profile) variance += (value - mean) * (value - mean);
    return variance / static_cast<double>(profile.size());
}

// The period (in frames) near `coarse` at which the folded hits are sharpest.
double refinedPeriod(const Signal& x, double coarse, double frameSeconds) {
    const std::size_t n = x.size();
    std::size_t span = std::min(n, static_cast<std::size_t>(kFirstSpanSeconds / frameSeconds));
    double period = coarse;
    double range = kRefineRange;
    for (;;) {
        const double step = kRefineStep / static_cast<double>(span);
        const int steps = static_cast<int>(std::ceil(range / step));
        std::vector<double> scores;
        int best = 0;
        for (int k = -steps; k <= steps; ++k) {
            scores.push_back(sharpness(x, span, period * (1.0 + k * step)));
            if (scores.back() > scores[static_cast<std::size_t>(best)]) best = static_cast<int>(scores.size()) - 1;
        }
        double offset = best - steps;
        // A parabola through the best step and its neighbours places the peak between steps.
        if (best > 0 && best + 1 < static_cast<int>(scores.size())) {
            double left = scores[static_cast<std::size_t>(best - 1)];
            double middle = scores[static_cast<std::size_t>(best)];
            double right = scores[static_cast<std::size_t>(best + 1)];
            double curvature = left - 2.0 * middle + right;
            if (curvature < 0.0) offset += 0.5 * (left - right) / curvature;
        }
        period *= 1.0 + offset * step;
        if (span == n) return period;
        range = 2.0 * step;
        span = std::min(n, span * 4);
    }
}

// The profile smoothed over three bins (circularly), for judging phases.
Signal smoothed(const Signal& profile) {
    const std::size_t bins = profile.size();
    Signal out(bins);
    for (std::size_t b = 0; b < bins; ++b)
        out[b] = profile[(b + bins - 1) % bins] + profile[b] + profile[(b + 1) % bins];
    return out;
}

std::size_t strongestBin(const Signal& profile) {
    return static_cast<std::size_t>(std::max_element(profile.begin(), profile.end()) - profile.begin());
}

// The level an onset of the envelope reaches: a fifth of the level the
// strongest tenth of its local maxima reach (0 without any).
double onsetFloor(const Signal& x) {
    std::vector<double> levels;
    for (std::size_t i = 1; i + 1 < x.size(); ++i)
        if (x[i] > 0.0 && x[i] > x[i - 1] && x[i] >= x[i + 1]) levels.push_back(x[i]);
    if (levels.empty()) return 0.0;
    auto tenth = levels.begin() + static_cast<std::ptrdiff_t>(0.9 * static_cast<double>(levels.size() - 1));
    std::nth_element(levels.begin(), tenth, levels.end());
    return 0.2 * *tenth;
}

// The strength at each point `offset` (a share of the period) after each beat
// of `period` from `phase` (in frames) on: the highest within `reach` frames.
std::vector<double> pointsAt(const Signal& strength, double period, double phase, double offset,
                             std::size_t reach = 1) {
    std::vector<double> points;
    for (double beat = phase; beat + period + 1.0 < static_cast<double>(strength.size()); beat += period) {
        // The highest frame near the point: a hit need not start on a frame.
        std::size_t at = static_cast<std::size_t>(std::lround(beat + offset * period));
        double highest = 0.0;
        for (std::size_t i = at > reach ? at - reach : 0; i <= at + reach && i < strength.size(); ++i)
            highest = std::max(highest, strength[i]);
        points.push_back(highest);
    }
    return points;
}

// The phase (in frames, within one period) where the folded hits are strongest.
double strongestPhase(const Signal& x, double period) {
    Signal profile = smoothed(foldedProfile(x, x.size(), period));
    return static_cast<double>(strongestBin(profile)) * period / static_cast<double>(profile.size());
}

// Of the beats of the fastest pulse (`pulse` frames apart from `pulsePhase`),
// the one that starts the strongest beat of the slower `period`.
double beatPhase(const Signal& strength, double period, double pulse, double pulsePhase) {
    Signal profile = smoothed(foldedProfile(strength, strength.size(), period));
    double best = pulsePhase;
    double bestLevel = -1.0;
    for (double phase = pulsePhase; phase < period - 0.5 * pulse; phase += pulse) {
        std::size_t bin = static_cast<std::size_t>(std::lround(phase / period * static_cast<double>(profile.size())));
        double level = profile[bin % profile.size()];
        if (level > bestLevel) {
            bestLevel = level;
            best = phase;
        }
    }
    return best;
}

// How many of the points between the beats (halfway, or a quarter or three
// quarters of the way) hold a hit of at least kHitShare of the typical beat's
// strength, as a share of the beats.
struct BetweenBeats {
    double halfway = 0.0;
    double quarters = 0.0;
};

BetweenBeats hitsBetweenBeats(const Signal& strength, double period, double phase) {
    std::vector<double> beats = pointsAt(strength, period, phase, 0.0);
    BetweenBeats between;
    if (beats.size() < 2) return between;
    std::vector<double> sorted = beats;
    std::size_t k = static_cast<std::size_t>(kTypicalBeat * static_cast<double>(sorted.size() - 1) + 0.5);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
    const double typical = sorted[k];
    if (!(typical > 0.0)) return between;
    auto shareWithHits = [&](double offset) {
        std::vector<double> points = pointsAt(strength, period, phase, offset);
        std::size_t hits = 0;
        for (double point : points) hits += point >= kHitShare * typical ? 1 : 0;
        return static_cast<double>(hits) / static_cast<double>(points.size());
    };
    between.halfway = shareWithHits(0.5);
    between.quarters = std::max(shareWithHits(0.25), shareWithHits(0.75));
    return between;
}

// The share of the beats of `period` whose quarter, halfway and three-quarter
// points all hold an onset of `rises` (at least its onsetFloor).
double shareWithQuartersMarked(const Signal& rises, double floor, double period, double phase) {
    std::vector<bool> marked;
    for (double offset : {0.25, 0.5, 0.75}) {
        std::vector<double> points = pointsAt(rises, period, phase, offset, 2);
        marked.resize(points.size(), true);
        for (std::size_t k = 0; k < points.size(); ++k) marked[k] = marked[k] && points[k] >= floor;
    }
    if (marked.empty()) return 0.0;
    return static_cast<double>(std::count(marked.begin(), marked.end(), true)) / static_cast<double>(marked.size());
}

struct OctaveChoice {
    double bpm;
    double alternative;
    double margin;
};

// From the slowest octave in range up: the next faster octave is the beat
// while the points halfway between the beats hold hits often enough
// (kEvenBeats); a level whose quarter points do is a bar, not the beat, and so
// is a level slower than kSlowestBeat whose quarters all hold onsets of any
// strength (kMarkedQuarters), which is not the alternative either. The beats
// of every level fall on beats of the fastest.
OctaveChoice chooseOctave(const Signal& strength, const Signal& rises, double bpm, double frameSeconds) {
    const double floor = onsetFloor(rises);
    double fastest = bpm;
    while (2.0 * fastest <= kFastest) fastest *= 2.0;
    while (fastest > kFastest) fastest /= 2.0;
    const double pulse = 60.0 / fastest / frameSeconds;
    const double pulsePhase = strongestPhase(strength, pulse);
    while (bpm / 2.0 >= kSlowest) bpm /= 2.0;
    while (bpm < kSlowest) bpm *= 2.0;
    double marginBelow = 0.0;  // 0: no slower octave in range
    for (;;) {
        if (2.0 * bpm > kFastest) return {bpm, bpm / 2.0, marginBelow};
        const double period = 60.0 / bpm / frameSeconds;
        const double phase = beatPhase(strength, period, pulse, pulsePhase);
        if (bpm < kSlowestBeat && shareWithQuartersMarked(rises, floor, period, phase) >= kMarkedQuarters) {
            // A bar (or half of one): neither the beat nor its alternative.
            marginBelow = 0.0;
            bpm *= 2.0;
            continue;
        }
        BetweenBeats between = hitsBetweenBeats(strength, period, phase);
        double share = std::max(between.halfway, between.quarters);
        double margin = share >= kEvenBeats ? share / kEvenBeats : kEvenBeats / std::max(share, 0.01);
        if (share < kEvenBeats) {
            bool slowerInRange = marginBelow > 0.0;
            bool fasterIsNearer = !slowerInRange || margin <= marginBelow;
            return {bpm, fasterIsNearer ? 2.0 * bpm : bpm / 2.0,
                    slowerInRange ? std::min(margin, marginBelow) : margin};
        }
        marginBelow = margin;
        bpm *= 2.0;
    }
}

// The period (in frames) of a straight line fitted through the hits that lie
// on the beats of `period`, each placed between frames by a parabola through
// its peak and weighted by its height; `period` when too few lie on them.
double fittedPeriod(const Signal& x, double period) {
    const double phase = strongestPhase(x, period);
    const double tolerance = kFitTolerance * period;
    double sumW = 0.0, sumN = 0.0, sumT = 0.0, sumNN = 0.0, sumNT = 0.0;
    int count = 0;
    long first = 0;
    long last = 0;
    for (std::size_t i = 1; i + 1 < x.size(); ++i) {
        if (!(x[i] > 0.0 && x[i] > x[i - 1] && x[i] >= x[i + 1])) continue;
        double curvature = x[i - 1] - 2.0 * x[i] + x[i + 1];
        double at = static_cast<double>(i) + (curvature < 0.0 ? 0.5 * (x[i - 1] - x[i + 1]) / curvature : 0.0);
        double n = std::round((at - phase) / period);
        if (std::fabs(at - phase - n * period) > tolerance) continue;
        double w = x[i];
        sumW += w;
        sumN += w * n;
        sumT += w * at;
        sumNN += w * n * n;
        sumNT += w * n * at;
        if (count == 0 || static_cast<long>(n) < first) first = static_cast<long>(n);
        if (count == 0 || static_cast<long>(n) > last) last = static_cast<long>(n);
        ++count;
    }
    double denominator = sumW * sumNN - sumN * sumN;
    if (count < kFewestFitted || last - first < kFewestBeats || !(denominator > 0.0)) return period;
    double slope = (sumW * sumNT - sumN * sumT) / denominator;
    // A fit that wanders far from the folded period has matched hits to the wrong beats.
    return std::fabs(slope / period - 1.0) < 0.005 ? slope : period;
}

struct GridFit {
    int beats = 0;
    int beatsWithOnset = 0;
    double deviationFrames = 0.0;
};

// The envelope's peaks that stand out: local maxima of at least onsetFloor.
std::vector<std::size_t> peaksOf(const Signal& x) {
    std::vector<std::size_t> peaks;
    const double floor = onsetFloor(x);
    for (std::size_t i = 1; i + 1 < x.size(); ++i)
        if (x[i] > 0.0 && x[i] > x[i - 1] && x[i] >= x[i + 1] && x[i] >= floor) peaks.push_back(i);
    return peaks;
}

// How well the beats of `period`, at the phase where the hits gather, meet the peaks.
GridFit fitGrid(const Signal& x, double period) {
    GridFit fit;
    std::vector<std::size_t> peaks = peaksOf(x);
    if (peaks.size() < 2) return fit;
    Signal profile = smoothed(foldedProfile(x, x.size(), period));
    double phase = static_cast<double>(strongestBin(profile)) * period / static_cast<double>(profile.size());
    const double tolerance = std::min(0.25 * period, std::max(3.0, 0.05 * period));
    double first = static_cast<double>(peaks.front());
    double last = static_cast<double>(peaks.back());
    long from = static_cast<long>(std::ceil((first - tolerance - phase) / period));
    long to = static_cast<long>(std::floor((last + tolerance - phase) / period));
    double squares = 0.0;
    std::size_t next = 0;
    for (long k = from; k <= to; ++k) {
        double beat = phase + static_cast<double>(k) * period;
        while (next + 1 < peaks.size() && static_cast<double>(peaks[next + 1]) <= beat) ++next;
        double nearest = 1e300;
        for (std::size_t j = next; j < std::min(peaks.size(), next + 2); ++j) {
            double distance = static_cast<double>(peaks[j]) - beat;
            if (std::fabs(distance) < std::fabs(nearest)) nearest = distance;
        }
        ++fit.beats;
        if (std::fabs(nearest) <= tolerance) {
            ++fit.beatsWithOnset;
            squares += nearest * nearest;
        }
    }
    if (fit.beatsWithOnset > 0) fit.deviationFrames = std::sqrt(squares / fit.beatsWithOnset);
    return fit;
}

}  // namespace

std::optional<TempoEstimate> estimateTempo(const OnsetEnvelope& envelope) {
    const double frame = envelope.frameSeconds;
    if (!(frame > 0.0) || envelope.flux.size() < 16) return std::nullopt;
    const Signal rises = risesOf(envelope.flux, frame);
    const Signal strength(envelope.strength.begin(), envelope.strength.end());

    const double longestPeriod = 60.0 / kSlowest / frame;
    const std::size_t maxLag =
        std::min(rises.size() - 1, static_cast<std::size_t>(std::ceil(kMultiples * longestPeriod)) + 2);
    // The period from the loud hits (kicks and snares, which carry the beat)
    // where they repeat, else from every hit (a loop of hats alone).
    std::optional<double> bpm = pulseOf(autocorrelation(risesOf(envelope.strength, frame), maxLag), frame);
    if (!bpm) bpm = pulseOf(autocorrelation(rises, maxLag), frame);
    if (!bpm) return std::nullopt;

    const double period = fittedPeriod(rises, refinedPeriod(rises, 60.0 / *bpm / frame, frame));
    OctaveChoice octave = chooseOctave(strength, rises, 60.0 / period / frame, frame);
    GridFit fit = fitGrid(rises, 60.0 / octave.bpm / frame);
    if (fit.beatsWithOnset < kFewestBeats || fit.beatsWithOnset < kLeastCoverage * static_cast<double>(fit.beats))
        return std::nullopt;

    TempoEstimate estimate;
    estimate.bpm = octave.bpm;
    estimate.alternative = octave.alternative;
    estimate.beats = fit.beats;
    estimate.beatsWithOnset = fit.beatsWithOnset;
    estimate.gridDeviationSeconds = fit.deviationFrames * frame;
    estimate.octaveMargin = octave.margin;
    double coverage = static_cast<double>(fit.beatsWithOnset) / fit.beats;
    if (coverage >= 0.9 && octave.margin >= 1.5)
        estimate.confidence = TempoConfidence::kHigh;
    else if (coverage >= 0.7 && octave.margin >= 1.15)
        estimate.confidence = TempoConfidence::kMedium;
    else
        estimate.confidence = TempoConfidence::kLow;
    return estimate;
}

/*
 * Estimates a loop's tempo and writes it into the list of settings. detectTempo mixes the source
 * down to mono, feeds it to aubio hop by hop, collects beat times in seconds, and lets
 * steadyPeriod judge them and derive one period. takeAutoTempo must run first: the position it
 * answers tells applyDetectedTempo which entry to overwrite, so the settings may not be reordered
 * between the two calls. Detection reads the source to its end.
 */
#include "tools/TempoDetector.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "tools/ToolFailure.h"

namespace {

constexpr uint_t kWindow = 1024;
constexpr uint_t kHop = 256;
constexpr long kReadFrames = 4096;
// Beats this far from the fitted grid do not count as steady.
constexpr double kTolerance = 0.12;

struct TempoDeleter {
    void operator()(aubio_tempo_t* tracker) const { del_aubio_tempo(tracker); }
};
struct VectorDeleter {
    void operator()(fvec_t* vector) const { del_fvec(vector); }
};

// Takes the upper middle value for an even count and needs at least one value. steadyPeriod
// guarantees that, since the reference gap is always close to itself.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The beat period of a run of beats: the common gap, then a least-squares
// line through the beats that lie on its grid, which averages away the
// tracker's step of one hop.
std::optional<double> steadyPeriod(const std::vector<double>& beats) {
    if (beats.size() < 6) return std::nullopt;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    // The beat is the shortest gap that is common; the tracker may also miss
    // beats, and a gap of two to four beats is steady too.
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    // The lower quartile leans towards single beats when many were missed: gaps of 0.5, 0.5, 1, 1
    // and 1 s give 0.5, where the median would give 1.
    double reference = sorted[sorted.size() / 4];
    if (!(reference > 0.0)) return std::nullopt;
    std::vector<double> close;
    for (double g : gaps)
        if (std::fabs(g - reference) <= kTolerance * reference) close.push_back(g);
    double gap = median(close);
    std::size_t steady = 0;
    for (double g : gaps) {
        double multiple = std::round(g / gap);
        if (multiple >= 1.0 && multiple <= 4.0 && std::fabs(g - multiple * gap) <= kTolerance * gap) ++steady;
    }
    // At least two thirds of the gaps must be steady, compared in whole numbers. Six beats have
    // five gaps: four steady ones pass (12 against 10), three do not (9 against 10).
    if (steady * 3 < gaps.size() * 2) return std::nullopt;
    double sumN = 0, sumT = 0, sumNN = 0, sumNT = 0;
    std::size_t count = 0;
    for (double beat : beats) {
        double n = std::round((beat - beats.front()) / gap);
        double expected = beats.front() + n * gap;
        // A small error in the gap adds up along the grid, so the allowance grows with the square
        // root of the beat number. At a gap of 0.5 s, beat 1 may be off by 0.06 s and beat 16 by
        // 0.24 s.
        if (std::fabs(beat - expected) > kTolerance * gap * std::max(1.0, std::sqrt(n))) continue;
        sumN += n;
        sumT += beat;
        sumNN += n * n;
        sumNT += n * beat;
        ++count;
    }
    // The slope of time over beat number is the period in seconds. With too few beats on the grid,
    // or no spread in their numbers, the line is not usable and the median gap is returned.
    double denominator = static_cast<double>(count) * sumNN - sumN * sumN;
    if (count < 6 || denominator <= 0.0) return gap;
    return (static_cast<double>(count) * sumNT - sumN * sumT) / denominator;
}

}  // namespace

std::optional<double> detectTempo(AudioSource& source) {
    const int channels = source.channels();
    std::unique_ptr<aubio_tempo_t, TempoDeleter> tracker(
        new_aubio_tempo("default", kWindow, kHop, static_cast<uint_t>(source.sampleRate())));
    std::unique_ptr<fvec_t, VectorDeleter> hop(new_fvec(kHop));
    std::unique_ptr<fvec_t, VectorDeleter> beat(new_fvec(1));
    if (!tracker || !hop || !beat) throw ToolFailure(exitcode::kInternal, "the beat tracker could not start");

    std::vector<float> chunk(static_cast<std::size_t>(kReadFrames * channels));
    std::vector<double> beats;
    // Lives outside the read loop, so a hop may span two reads of any length. A last hop of fewer
    // than 256 frames is not analysed.
    uint_t filled = 0;
    for (;;) {
        std::int64_t got = source.read(chunk.data(), kReadFrames);
        if (got <= 0) break;
        for (std::int64_t i = 0; i < got; ++i) {
            double sum = 0.0;
            for (int c = 0; c < channels; ++c) sum += chunk[static_cast<std::size_t>(i * channels + c)];
            hop->data[filled++] = static_cast<smpl_t>(sum / channels);
            if (filled < kHop) continue;
            filled = 0;
            aubio_tempo_do(tracker.get(), hop.get(), beat.get());
            if (beat->data[0] != 0.0f) beats.push_back(aubio_tempo_get_last_s(tracker.get()));
        }
    }
    std::optional<double> period = steadyPeriod(beats);
    // A period of zero would make the tempo infinite, and halving would then never end the loop
    // below. A period of 2 s gives 30 BPM, which is doubled to 60.
    if (!period || !(*period > 0.0)) return std::nullopt;
    double bpm = 60.0 / *period;
    while (bpm < 50.0) bpm *= 2.0;
    while (bpm > 250.0) bpm /= 2.0;
    return bpm;
}

std::optional<std::size_t> takeAutoTempo(std::vector<std::string>& settings) {
    for (std::size_t i = 0; i < settings.size(); ++i) {
        std::string lowered = settings[i];
        // Folds ASCII letters only, independent of the locale, so "Tempo=AUTO" matches as well.
        // The copy is folded; other settings keep their spelling.
        for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lowered != "tempo=auto") continue;
        settings[i] = "tempo=120";
        return i;
    }
    return std::nullopt;
}

void applyDetectedTempo(const std::string& path, std::vector<std::string>& settings, std::size_t position) {
    SoundReader reader(path);
    std::optional<double> tempo = detectTempo(reader);
    if (!tempo)
        throw ToolFailure(
            exitcode::kInput,
            "tempo=auto: " + path + " has no steady beat to take a tempo from; give one with --set tempo=N");
    char text[48];
    // The same text goes into the setting and the message, so the printed tempo is the one that is
    // set, to a tenth of a BPM.
    std::snprintf(text, sizeof text, "%.1f", std::round(*tempo * 10.0) / 10.0);
    settings[position] = std::string("tempo=") + text;
    std::printf("pulsetrail: tempo %s BPM, detected\n", text);
}

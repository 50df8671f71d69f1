// Drum loops made to order, at a known tempo: for measuring tempo detection
// on loops whose answer is known. A groove is a bar of sixteen steps per
// drum; a kit is one hit of each drum, synthesised or read from recorded
// samples where the machine has them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/SoundFiles.h"

namespace grooves {

struct Kit {
    std::string name;
    int sampleRate = 0;
    std::vector<float> kick;
    std::vector<float> snare;
    std::vector<float> hat;
};

// Three synthesised kits (0, 1, 2), each at `sampleRate`.
Kit synthesisedKit(int variant, int sampleRate);
// Recorded kits made from LMMS's drum samples (package lmms-common), 0..2,
// converted to `sampleRate`; nothing where they are not installed.
std::optional<Kit> recordedKit(int variant, int sampleRate);
// The kits at `sampleRate`: each synthesised kit, then its recorded one where installed.
std::vector<Kit> kitsAt(int sampleRate);

struct Groove {
    const char* name;
    // Sixteen steps a bar; 'x' a hit, 'o' a softer one, '.' nothing.
    const char* kick;
    const char* snare;
    const char* hat;
    // Each odd eighth (steps 2, 6, 10, 14) comes this share of a sixteenth late.
    double swing = 0.0;
    // Whether the beat can be heard at half or double its tempo as well (the
    // tempo's other octave is then an equally right answer).
    bool octaveAmbiguous = false;
};

// Kick on every beat, clap on 2 and 4, hats between the beats.
extern const Groove kFourOnTheFloor;
// Kick on 1 and 3 (and the and of 3), snare on 2 and 4, hats on every eighth.
extern const Groove kRock;
// A hip-hop beat: kick on 1 and late in 2, snare on 2 and 4, swung eighths.
extern const Groove kBoomBap;
// Kick on 1 only, snare on 3, eighth hats with a triplet swing.
extern const Groove kShuffle;
// Kick on 1 and the and of 3, snare on 2 and 4, eighth hats.
extern const Groove kTwoStep;
// Kick on 1, snare on 3, eighth hats: as often heard at half its tempo.
extern const Groove kHalfTime;
// One kick a bar and a hat on every beat: the hats or the kicks may be the beat.
extern const Groove kSparse;
// All seven, in the order above.
extern const Groove* const kAllGrooves[7];

// Whether a tempo shown as `shown` BPM (in the tool's tenths) with
// `alternative` as the other octave is right for `groove` played at `bpm`:
// within 0.2 BPM; for a groove heard in either octave, the alternative may be
// the tempo instead (a half-time feel shown at half the tempo still names the
// tempo itself as the other octave).
bool tempoIsRight(const Groove& groove, double bpm, double shown, double alternative);

struct LoopRecipe {
    double bpm = 120.0;
    int sampleRate = 44100;
    int channels = 1;
    double seconds = 16.0;
    // Silence before the first hit; 0 puts a hit on the very first sample.
    double leadInSeconds = 0.25;
    // The loop's peak level, roughly.
    double level = 0.8;
    unsigned seed = 1;  // the hits' small differences in level
};

struct Loop {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
};

Loop makeLoop(const Groove& groove, const Kit& kit, const LoopRecipe& recipe);

// A loop's frames as the tool's readers hand them over.
class LoopSource : public AudioSource {
public:
    explicit LoopSource(Loop loop) : loop(std::move(loop)) {}
    int sampleRate() const override { return loop.sampleRate; }
    int channels() const override { return loop.channels; }
    std::int64_t frames() const override;
    std::int64_t read(float* interleaved, std::int64_t wanted) override;

private:
    Loop loop;
    std::size_t position = 0;
};

}  // namespace grooves

/*
 * Turns step patterns and single drum hits into finished loops for tempo tests. synthesisedKit
 * makes its hits from a swept sine and filtered noise, recordedKit reads them from sample files,
 * and both level them with balance so that makeLoop's fixed gains suit either. makeLoop mixes the
 * three drums through addHits into one track, scales it by its peak and copies it to the wanted
 * channels. All randomness comes from seeded Noise, so equal arguments give equal loops.
 * LoopSource hands a loop out in blocks and keeps its place between reads.
 */
#include "tests/support/DrumGrooves.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace grooves {

// addHits indexes these strings with step % 16, so a pattern needs all sixteen marks; a shorter
// one would be read past its end.
const Groove kFourOnTheFloor{"four on the floor", "x...x...x...x...", "....x.......x...", "..x...x...x...x."};
const Groove kRock{"rock", "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x."};
const Groove kBoomBap{"boom bap", "x......x..x.....", "....x.......x...", "x.x.x.x.x.x.x.xo", 0.4};
// With a swing of 2/3, step 2 lands 2.667 sixteenths into a beat of four, which is two thirds of
// the beat: the last note of a triplet.
const Groove kShuffle{"shuffle", "x.......x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", 2.0 / 3.0};
const Groove kTwoStep{"two-step", "x.........x.....", "....x.......x...", "x.x.x.x.x.x.x.x."};
const Groove kHalfTime{"half-time", "x...............", "........x.......", "x.x.x.x.x.x.x.x.", 0.0, true};
const Groove kSparse{"sparse", "x...............", "................", "x...x...x...x...", 0.0, true};
const Groove* const kAllGrooves[7] = {&kFourOnTheFloor, &kRock, &kBoomBap, &kShuffle, &kTwoStep, &kHalfTime, &kSparse};

// For kHalfTime at 140 BPM, 70 shown with 139.9 as the alternative passes; the same pair fails for
// kRock, whose octave is not ambiguous.
bool tempoIsRight(const Groove& groove, double bpm, double shown, double alternative) {
    if (std::fabs(shown - bpm) <= 0.2) return true;
    return groove.octaveAmbiguous && std::fabs(alternative - bpm) <= 0.2;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// A repeatable pseudo-random sequence: the state is unsigned, so its overflow wraps by definition,
// and the same seed gives the same values on any platform.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    double next() {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits run from 0 to 16777215, so the result lies from -1 up to just below 1.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state;
};

// The kick's start and end and the snare's tone are in hertz; the sweep and the decays are time
// constants in seconds. snareBright is the share of the brighter noise in the rattle, from 0 to 1.
struct KitShape {
    double kickStart, kickEnd, kickSweep, kickDecay;
    double snareTone, snareDecay, snareBright;
    double hatDecay;
};

constexpr KitShape kShapes[] = {
    {160.0, 50.0, 0.030, 0.070, 185.0, 0.050, 0.5, 0.015},
    {120.0, 45.0, 0.050, 0.120, 220.0, 0.080, 0.8, 0.035},
    {220.0, 60.0, 0.015, 0.045, 160.0, 0.030, 0.2, 0.008},
};

std::vector<float> samplesOf(int rate, double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.0f);
}

// A mono sample file converted to `rate` by linear interpolation (test material only).
std::vector<float> readHit(const std::string& path, int rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // An empty result stands for a file that cannot be opened; recordedKit turns it into no kit at
    // all.
    if (file == nullptr) return {};
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // Sized by the frames actually delivered, which may be fewer than the header announced.
    std::vector<double> mono(static_cast<std::size_t>(got));
    for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < info.channels; ++c)
            mono[static_cast<std::size_t>(i)] += interleaved[static_cast<std::size_t>(i * info.channels + c)];
    // Source frames per output frame: a 22050 Hz file read at 44100 gives 0.5, so output frame 3
    // reads position 1.5, halfway between source frames 1 and 2.
    double ratio = static_cast<double>(info.samplerate) / rate;
    std::size_t frames = static_cast<std::size_t>(static_cast<double>(mono.size()) / ratio);
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double at = static_cast<double>(i) * ratio;
        std::size_t j = static_cast<std::size_t>(at);
        double f = at - static_cast<double>(j);
        // After the last source frame the interpolation runs towards silence instead of reading
        // beyond the end.
        double next = j + 1 < mono.size() ? mono[j + 1] : 0.0;
        out[i] = static_cast<float>((mono[j] * (1.0 - f) + next * f) / info.channels);
    }
    return out;
}

// Scales a hit to unit power over its first 50 ms, so that a kit's drums
// stand in the balance a mix gives them whatever their peaks.
void balance(std::vector<float>& hit, int rate) {
    std::size_t span = std::min(hit.size(), static_cast<std::size_t>(0.05 * rate));
    double power = 0.0;
    for (std::size_t i = 0; i < span; ++i) power += static_cast<double>(hit[i]) * hit[i];
    // An empty or silent hit has no power to scale by and stays as it is; this also keeps the
    // division below away from a span of 0.
    if (!(power > 0.0)) return;
    float scale = static_cast<float>(1.0 / std::sqrt(power / static_cast<double>(span)));
    for (float& sample : hit) sample *= scale;
}

// Adds one drum's pattern to the mix, bar after bar, until the track is full. Hits are added to
// what is there, so drums and long tails may overlap.
void addHits(std::vector<double>& out, const std::vector<float>& hit, const char* steps, double gain,
             const Groove& groove, const LoopRecipe& recipe, Noise& velocity) {
    // A sixteenth is a quarter of 60 / bpm seconds: at 120 BPM and 44100 Hz, 5512.5 samples. It
    // stays fractional and each step is computed from the start, so rounding never accumulates
    // into a tempo error.
    const double sixteenth = 15.0 / recipe.bpm * recipe.sampleRate;
    const double lead = recipe.leadInSeconds * recipe.sampleRate;
    for (long step = 0;; ++step) {
        int inBar = static_cast<int>(step % 16);
        double at = lead + static_cast<double>(step) * sixteenth;
        // The only way out of the loop, so the tempo must be positive and finite for the steps to
        // reach the end.
        if (at >= static_cast<double>(out.size())) break;
        char mark = steps[inBar];
        if (mark == '.') continue;
        // Applies to whichever drum plays here, so kBoomBap's kick on step 10 comes late together
        // with its hat. A swing of 0.4 at 120 BPM and 44100 Hz is 2205 samples.
        if (inBar % 4 == 2) at += groove.swing * sixteenth;
        // Only sounding steps draw from the generator, and its value moves the level by at most a
        // tenth either way.
        double level = gain * (mark == 'o' ? 0.5 : 1.0) * (1.0 + 0.1 * velocity.next());
        std::size_t start = static_cast<std::size_t>(std::lround(at));
        // Swing may have pushed the start beyond the track after the check above; the bound on
        // start + i then drops the hit.
        for (std::size_t i = 0; i < hit.size() && start + i < out.size(); ++i) out[start + i] += level * hit[i];
    }
}

}  // namespace

Kit synthesisedKit(int variant, int sampleRate) {
    // variant must not be negative, as the remainder would then index before the table.
    const KitShape& shape = kShapes[variant % 3];
    Kit kit;
    kit.name = "synthesised kit " + std::to_string(variant % 3);
    kit.sampleRate = sampleRate;
    // Seeded from the whole variant, not its remainder: variants 0 and 3 share a shape and a name
    // but differ in their noise.
    Noise noise(static_cast<std::uint32_t>(variant + 17));
    kit.kick = samplesOf(sampleRate, 0.4);
    double phase = 0.0;
    for (std::size_t i = 0; i < kit.kick.size(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double frequency = shape.kickEnd + (shape.kickStart - shape.kickEnd) * std::exp(-t / shape.kickSweep);
        // The phase is summed sample by sample because the pitch keeps falling; multiplying the
        // current frequency by t would bend the sweep. Variant 0 starts at 160 Hz and has dropped
        // to about 90 Hz after 30 ms.
        phase += 2.0 * kPi * frequency / sampleRate;
        kit.kick[i] = static_cast<float>(std::sin(phase) * std::exp(-t / shape.kickDecay));
    }
    // Noise is shaped by one-pole filters set in hertz, so that a kit sounds
    // the same at every rate: nothing of it lies above what people hear.
    auto pole = [sampleRate](double hz) { return 1.0 - std::exp(-2.0 * kPi * hz / sampleRate); };
    kit.snare = samplesOf(sampleRate, 0.3);
    double low = 0.0;
    double bright = 0.0;
    for (std::size_t i = 0; i < kit.snare.size(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double white = noise.next();
        low += pole(1500.0) * (white - low);
        bright += pole(9000.0) * (white - bright);
        // Blends the noise below 9000 Hz with the duller noise below 1500 Hz.
        double rattle = shape.snareBright * bright + (1.0 - shape.snareBright) * low;
        kit.snare[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * shape.snareTone * t) * std::exp(-t / 0.04) +
                                          0.7 * rattle * std::exp(-t / shape.snareDecay));
    }
    kit.hat = samplesOf(sampleRate, 0.15);
    double below = 0.0;
    double band = 0.0;
    for (std::size_t i = 0; i < kit.hat.size(); ++i) {
        double t = static_cast<double>(i) / sampleRate;
        // Continues the sequence the snare left off, so changing the snare's length or its draws
        // changes the hat too.
        double white = noise.next();
        // Hiss between about 6 and 14 kHz.
        below += pole(6000.0) * (white - below);
        band += pole(14000.0) * ((white - below) - band);
        kit.hat[i] = static_cast<float>(band * std::exp(-t / shape.hatDecay));
    }
    balance(kit.kick, sampleRate);
    balance(kit.snare, sampleRate);
    balance(kit.hat, sampleRate);
    return kit;
}

std::optional<Kit> recordedKit(int variant, int sampleRate) {
    static const char* const kFiles[][3] = {
        {"kick01.ogg", "snare01.ogg", "hihat_closed01.ogg"},
        {"bassdrum_acoustic01.ogg", "snare03.ogg", "hihat_closed03.ogg"},
        {"kick_hiphop01.ogg", "clap01.ogg", "hihat_closed02.ogg"},
    };
    const std::string folder = "/usr/share/lmms/samples/drums/";
    const char* const* files = kFiles[variant % 3];
    Kit kit;
    kit.name = std::string("recorded kit (") + files[0] + ", " + files[1] + ", " + files[2] + ")";
    kit.sampleRate = sampleRate;
    kit.kick = readHit(folder + files[0], sampleRate);
    kit.snare = readHit(folder + files[1], sampleRate);
    kit.hat = readHit(folder + files[2], sampleRate);
    // One missing drum rejects the whole kit, so callers never get a partly silent one.
    if (kit.kick.empty() || kit.snare.empty() || kit.hat.empty()) return std::nullopt;
    balance(kit.kick, sampleRate);
    balance(kit.snare, sampleRate);
    balance(kit.hat, sampleRate);
    return kit;
}

std::vector<Kit> kitsAt(int sampleRate) {
    std::vector<Kit> kits;
    for (int variant = 0; variant < 3; ++variant) {
        kits.push_back(synthesisedKit(variant, sampleRate));
        if (std::optional<Kit> recorded = recordedKit(variant, sampleRate)) kits.push_back(*recorded);
    }
    return kits;
}

Loop makeLoop(const Groove& groove, const Kit& kit, const LoopRecipe& recipe) {
    std::vector<double> mono(static_cast<std::size_t>(recipe.seconds * recipe.sampleRate), 0.0);
    // One generator serves all three calls below, so their order decides which hit gets which
    // level.
    Noise velocity(recipe.seed);
    // Kick and snare about as loud, the hats 10 dB down.
    addHits(mono, kit.kick, groove.kick, 1.0, groove, recipe, velocity);
    addHits(mono, kit.snare, groove.snare, 0.9, groove, recipe, velocity);
    addHits(mono, kit.hat, groove.hat, 0.3, groove, recipe, velocity);
    double peak = 0.0;
    for (double sample : mono) peak = std::max(peak, std::fabs(sample));
    // A mix without any hit has a peak of 0 and keeps a gain of 1.
    double gain = peak > 0.0 ? recipe.level / peak : 1.0;
    Loop loop;
    loop.sampleRate = recipe.sampleRate;
    loop.channels = recipe.channels;
    loop.samples.reserve(mono.size() * static_cast<std::size_t>(recipe.channels));
    for (std::size_t i = 0; i < mono.size(); ++i)
        for (int c = 0; c < recipe.channels; ++c)
            // A stereo loop is a little quieter on the right.
            loop.samples.push_back(static_cast<float>(gain * mono[i] * (c == 0 ? 1.0 : 0.9)));
    return loop;
}

std::int64_t LoopSource::frames() const {
    return static_cast<std::int64_t>(loop.samples.size() / static_cast<std::size_t>(loop.channels));
}

// Copies at most `wanted` frames and returns how many, 0 once the loop is used up. position counts
// samples, not frames: with 10 stereo frames left and 64 wanted, 20 samples are copied and 10 is
// returned. `wanted` must not be negative, since the cast would make it huge.
std::int64_t LoopSource::read(float* interleaved, std::int64_t wanted) {
    std::size_t count = std::min(loop.samples.size() - position,
                                 static_cast<std::size_t>(wanted) * static_cast<std::size_t>(loop.channels));
    std::copy(loop.samples.begin() + static_cast<std::ptrdiff_t>(position),
              loop.samples.begin() + static_cast<std::ptrdiff_t>(position + count), interleaved);
    position += count;
    return static_cast<std::int64_t>(count / static_cast<std::size_t>(loop.channels));
}

}  // namespace grooves

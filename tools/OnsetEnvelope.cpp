#include "tools/OnsetEnvelope.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "tools/ToolFailure.h"

namespace {

constexpr double kWindowSeconds = 0.0232;
constexpr long kReadFrames = 4096;
constexpr double kLowestBandHz = 40.0;
constexpr double kHighestBandHz = 16000.0;
// The strength leaves out what lies above this: mostly hats and cymbals.
constexpr double kBodyTopHz = 4000.0;
// Levels are compressed as log(1 + kLogScale x energy), energy 1 being a
// full-scale sine: what lies 40 dB below full scale still rises clearly, the
// quiet tail of a hit hardly.
constexpr double kLogScale = 1.0e4;
// The strength's rise is taken over this many frames.
constexpr std::size_t kRiseFrames = 4;

struct FftDeleter {
    void operator()(aubio_fft_t* fft) const { del_aubio_fft(fft); }
};
struct VectorDeleter {
    void operator()(fvec_t* vector) const { del_fvec(vector); }
};
struct SpectrumDeleter {
    void operator()(cvec_t* spectrum) const { del_cvec(spectrum); }
};

// The power of two nearest to the window's length at `rate`.
int windowLengthAt(int rate) {
    double wanted = kWindowSeconds * rate;
    int length = 256;
    while (length < 16384 && std::fabs(std::log2(2.0 * length / wanted)) < std::fabs(std::log2(length / wanted)))
        length *= 2;
    return length;
}

// Third-octave bands from 40 Hz as ranges of FFT bins, each at least one bin wide.
std::vector<int> bandEdges(int rate, int window) {
    const double binHz = static_cast<double>(rate) / window;
    const int lastBin = window / 2;
    const double top = std::min(kHighestBandHz, 0.5 * rate);
    std::vector<int> edges{std::max(1, static_cast<int>(std::lround(kLowestBandHz / binHz)))};
    for (int j = 1;; ++j) {
        double hz = kLowestBandHz * std::pow(2.0, j / 3.0);
        int bin = std::max(edges.back() + 1, static_cast<int>(std::lround(std::min(hz, top) / binHz)));
        edges.push_back(std::min(bin, lastBin));
        if (hz >= top || edges.back() >= lastBin) break;
    }
    return edges;
}

// Turns each frame's spectrum into one value of each envelope.
class BandRises {
public:
    BandRises(int rate, int window)
        : edges(bandEdges(rate, window)),
          // A full-scale sine's bin reads 1.
          scale(4.0 / window),
          bodyBands(0),
          logLevels(edges.size() - 1, 0.0),
          amplitudes(edges.size() - 1) {
        const double binHz = static_cast<double>(rate) / window;
        while (bodyBands + 1 < edges.size() && edges[bodyBands + 1] * binHz <= kBodyTopHz) ++bodyBands;
    }

    void take(const cvec_t& spectrum, OnsetEnvelope& envelope) {
        double flux = 0.0;
        double strength = 0.0;
        const std::size_t slot = frame % kRiseFrames;
        for (std::size_t b = 0; b + 1 < edges.size(); ++b) {
            double energy = 0.0;
            for (int k = edges[b]; k < edges[b + 1]; ++k) {
                double magnitude = scale * spectrum.norm[k];
                energy += magnitude * magnitude;
            }
            double level = std::log1p(kLogScale * energy);
            flux += std::max(0.0, level - logLevels[b]);
            logLevels[b] = level;
            double amplitude = std::sqrt(energy);
            // The oldest of the last kRiseFrames amplitudes sits in this frame's slot.
            if (b < bodyBands) strength += std::max(0.0, amplitude - amplitudes[b][slot]);
            amplitudes[b][slot] = amplitude;
        }
        ++frame;
        envelope.flux.push_back(static_cast<float>(flux));
        envelope.strength.push_back(static_cast<float>(strength));
    }

private:
    std::vector<int> edges;
    double scale;
    std::size_t bodyBands;
    std::vector<double> logLevels;
    std::vector<std::array<double, kRiseFrames>> amplitudes;
    std::size_t frame = 0;
};

}  // namespace

OnsetEnvelope onsetEnvelopeOf(AudioSource& source) {
    const int rate = source.sampleRate();
    const int channels = source.channels();
    const int window = windowLengthAt(rate);
    const int hop = window / 4;
    std::unique_ptr<aubio_fft_t, FftDeleter> fft(new_aubio_fft(static_cast<uint_t>(window)));
    std::unique_ptr<fvec_t, VectorDeleter> frame(new_fvec(static_cast<uint_t>(window)));
    std::unique_ptr<fvec_t, VectorDeleter> complex(new_fvec(static_cast<uint_t>(window)));
    std::unique_ptr<cvec_t, SpectrumDeleter> spectrum(new_cvec(static_cast<uint_t>(window)));
    if (!fft || !frame || !complex || !spectrum)
        throw ToolFailure(exitcode::kInternal, "the onset analysis could not start");

    std::vector<float> hann(static_cast<std::size_t>(window));
    for (int i = 0; i < window; ++i)
        hann[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / window));
    BandRises rises(rate, window);

    OnsetEnvelope envelope;
    envelope.frameSeconds = static_cast<double>(hop) / rate;
    // The last `window` samples, as a ring that the newest hop overwrites.
    std::vector<float> ring(static_cast<std::size_t>(window), 0.0f);
    std::size_t oldest = 0;
    std::vector<float> chunk(static_cast<std::size_t>(kReadFrames * channels));
    int filled = 0;
    for (;;) {
        std::int64_t got = source.read(chunk.data(), kReadFrames);
        if (got <= 0) break;
        for (std::int64_t i = 0; i < got; ++i) {
            double sum = 0.0;
            for (int c = 0; c < channels; ++c) {
                float sample = chunk[static_cast<std::size_t>(i * channels + c)];
                if (std::isfinite(sample)) sum += sample;  // a damaged sample is heard as silence
            }
            ring[(oldest + static_cast<std::size_t>(filled)) % ring.size()] = static_cast<float>(sum / channels);
            if (++filled < hop) continue;
            filled = 0;
            oldest = (oldest + static_cast<std::size_t>(hop)) % ring.size();
            // Oldest first: the ring from `oldest` to its end, then from its start.
            const std::size_t tail = ring.size() - oldest;
            float* __restrict out = frame->data;
            const float* __restrict samples = ring.data();
            const float* __restrict weights = hann.data();
            for (std::size_t k = 0; k < tail; ++k) out[k] = samples[oldest + k] * weights[k];
            for (std::size_t k = tail; k < ring.size(); ++k) out[k] = samples[k - tail] * weights[k];
            aubio_fft_do_complex(fft.get(), frame.get(), complex.get());
            aubio_fft_get_norm(complex.get(), spectrum.get());
            rises.take(*spectrum, envelope);
        }
    }
    return envelope;
}

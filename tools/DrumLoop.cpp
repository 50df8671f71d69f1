/*
 * Builds a mono drum pattern by adding decaying sines and noise into one buffer. render() walks
 * the bars in sixteenths and mixes each hit in at its position, so overlapping sounds add up. One
 * noise generator runs through all snares and hats, so adding or removing one of them changes the
 * noise of those after it.
 */
#include "tools/DrumLoop.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A fixed linear congruential generator: noise that is the same on every system.
class Noise {
public:
    float next() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits, 0 to 16777215, map to -1 up to just below 1.
        return static_cast<float>(static_cast<double>(state >> 8) / 8388608.0 - 1.0);
    }

private:
    std::uint32_t state = 0x2545F491u;
};

void addKick(std::vector<float>& out, std::size_t at) {
    double phase = 0.0;
    for (std::size_t i = 0; i < 12000 && at + i < out.size(); ++i) {
        double t = static_cast<double>(i) / DrumLoop::kSampleRate;
        double frequency = 48.0 + 110.0 * std::exp(-t / 0.03);
        // The pitch falls from 158 Hz towards 48 Hz, so the phase is summed sample by sample.
        phase += 2.0 * kPi * frequency / DrumLoop::kSampleRate;
        out[at + i] += static_cast<float>(0.55 * std::sin(phase) * std::exp(-t / 0.06));
    }
}

void addSnare(std::vector<float>& out, std::size_t at, Noise& noise) {
    for (std::size_t i = 0; i < 9000 && at + i < out.size(); ++i) {
        double t = static_cast<double>(i) / DrumLoop::kSampleRate;
        double tone = 0.18 * std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t / 0.04);
        double rattle = 0.27 * noise.next() * std::exp(-t / 0.05);
        out[at + i] += static_cast<float>(tone + rattle);
    }
}

void addHat(std::vector<float>& out, std::size_t at, Noise& noise, double level) {
    float previous = 0.0f;
    for (std::size_t i = 0; i < 2500 && at + i < out.size(); ++i) {
        double t = static_cast<double>(i) / DrumLoop::kSampleRate;
        float white = noise.next();
        // A first difference keeps only the hiss.
        out[at + i] += static_cast<float>(level * 0.5 * (white - previous) * std::exp(-t / 0.012));
        previous = white;
    }
}

}  // namespace

std::vector<float> DrumLoop::render() {
    // 15 / 120 x 44100 = 5512.5 samples. Each position is computed from the start and then
    // truncated, so the halves cause no drift: step 1 lands at 11024, step 2 at 16537.
    const double sixteenth = 15.0 / kTempo * kSampleRate;
    std::vector<float> out(static_cast<std::size_t>(kLeadIn + 16 * kBars * sixteenth), 0.0f);
    Noise noise;
    for (int bar = 0; bar < kBars; ++bar) {
        for (int step = 0; step < 16; ++step) {
            std::size_t at = static_cast<std::size_t>(kLeadIn + (bar * 16 + step) * sixteenth);
            bool lastBar = bar == kBars - 1;
            if (step == 0 || step == 8 || (step == 10 && bar % 2 == 1)) addKick(out, at);
            if (step == 4 || step == 12) addSnare(out, at, noise);
            if (step % 2 == 0) addHat(out, at, noise, step % 4 == 2 ? 0.1 : 0.06);
            if (lastBar && step == 15) addHat(out, at, noise, 0.05);
        }
    }
    return out;
}

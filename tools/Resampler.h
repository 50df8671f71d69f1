// A streaming sample-rate converter (libsoxr, its very-high-quality linear-phase
// recipe). Its output is time-aligned with its input: output frame 0 is input
// time 0.
#pragma once

#include <soxr.h>

#include <vector>

class Resampler {
public:
    Resampler(double fromRate, double toRate, int channels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts `frames` interleaved frames and appends what is ready to `out`.
    void convert(const float* interleaved, long frames, std::vector<float>& out);

private:
    soxr_t state = nullptr;
    double ratio;
    int channelCount;
    std::vector<float> buffer;
};

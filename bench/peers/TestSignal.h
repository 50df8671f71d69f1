// The input every candidate hears: short noise bursts once a second and then
// a silent stretch in which the echoes die away.
#pragma once

#include <vector>

class TestSignal {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr double kBurstSeconds = 0.04;
    // The first burst comes half a second in, during the warm-up second: a
    // fresh instance of a level detector may ignore its first blocks, at block
    // 4096 the first 0.46 s. The other sixty follow at 1.5 s .. 60.5 s.
    static constexpr double kLeadSeconds = 0.5;
    static constexpr int kBursts = 61;
    static constexpr double kTailSeconds = 5.0;  // after the last burst

    TestSignal();

    const float* samples() const { return data.data(); }
    // Frames that hold the bursts and the tail; the buffer is a little longer,
    // so that a block that runs past the end still reads silence.
    int frames() const { return length; }
    static int burstStart(int burst) { return static_cast<int>((burst + kLeadSeconds) * kSampleRate); }
    static int burstFrames() { return static_cast<int>(kBurstSeconds * kSampleRate); }

private:
    std::vector<float> data;
    int length = 0;
};

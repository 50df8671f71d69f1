// The demo's drum loop, synthesised: kick, snare and hats at 120 BPM. The same
// samples every time.
#pragma once

#include <vector>

struct DrumLoop {
    static constexpr int kSampleRate = 44100;
    static constexpr double kTempo = 120.0;
    static constexpr int kBars = 4;
    // Silence before the first hit: the plug-in's onset detector judges its
    // first five blocks without firing, and would cut into a hit at the start.
    static constexpr int kLeadIn = 5512;

    // Mono samples: the lead-in, then kBars bars.
    static std::vector<float> render();
};

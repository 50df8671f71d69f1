// How the hits of a sound rise over the whole file, one value per short frame:
// the material the tempo is measured on. The frames are close to 5.8 ms at
// every sample rate (an FFT of about 23 ms, a quarter of it apart), so the
// same loop gives nearly the same envelope at 44.1, 48 or 96 kHz.
#pragma once

#include <vector>

#include "tools/SoundFiles.h"

struct OnsetEnvelope {
    double frameSeconds = 0.0;
    // The rise of each band's log level from one frame to the next, summed
    // over the bands: every hit shows sharply, a soft hat nearly as clearly as
    // a kick. Periods and timing are measured on this.
    std::vector<float> flux;
    // The rise of each band's amplitude below 4 kHz over four frames (23 ms),
    // summed: a hit counts by how loud its body is, so kicks and snares stand
    // well above hats, and a slow attack counts whole. The beat's octave is
    // judged on this.
    std::vector<float> strength;
};

// Reads `source` to its end (all channels mixed) and answers its envelope.
OnsetEnvelope onsetEnvelopeOf(AudioSource& source);

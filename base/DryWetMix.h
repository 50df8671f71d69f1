// How a host program of ours puts the dry input and the plug-in's echo into
// its outputs at the levels asked for: the same rule for a file rendered
// offline and for a live input, so that both sound alike to the sample.
//
// At unit levels the dry signal goes in the output buffers before the call and
// the plug-in adds its echo to it, as in any host. At other levels the outputs
// start silent, the plug-in's echo is scaled afterwards and the scaled dry
// signal added to it (a level of 0 leaves that part out entirely).
#pragma once

#include <cstddef>

inline bool pluginAddsEchoToDry(float dryGain, float wetGain) { return dryGain == 1.0f && wetGain == 1.0f; }

// `samples` holds the echo the plug-in added into silent buffers; afterwards it
// holds the output. `dry` is the dry signal of the same samples.
inline void mixDryAndWet(const float* dry, float* samples, std::size_t count, float dryGain, float wetGain) {
    for (std::size_t i = 0; i < count; ++i) {
        const float echo = wetGain == 1.0f ? samples[i] : wetGain * samples[i];
        samples[i] = dryGain == 0.0f ? echo : dryGain * dry[i] + echo;
    }
}

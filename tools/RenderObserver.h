// Watches a render as it goes, for pictures and measurements of it.
#pragma once

#include <cstdint>

class RenderObserver {
public:
    virtual ~RenderObserver() = default;
    // Before the first block: the input frame it starts at, negative when
    // silent blocks precede the input (their frames are not the input's).
    virtual void startsAt(std::int64_t engineFrame) { (void)engineFrame; }
    // Each block as the plug-in is handed it (at the input's rate, which the
    // plug-in runs at), from the first silent one on.
    virtual void engineBlock(const float* input, std::int32_t frames) = 0;
    // Stereo frames, interleaved, as they go to the output file at its rate;
    // the quiet end the renderer cuts off is among them.
    virtual void outputFrames(const float* interleaved, std::int64_t frames) = 0;
};

// A picture of a render: the plug-in's input, the two outputs, where onsets
// fired and where each tap starts (as `events` tell), over a time axis in
// seconds and bars.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/RenderEvents.h"
#include "tools/RenderObserver.h"

// A wave as the picture keeps it: the minimum and maximum of each stretch of
// `bucket` frames, the stretches growing as the wave does.
struct WaveEnvelope {
    std::vector<float> low;
    std::vector<float> high;
    std::int64_t frames = 0;
    std::int64_t bucket = 1;
    void add(float value);
};

class RenderPlot : public RenderObserver {
public:
    // `tempo`: the plug-in's, for the bars; `events` outlives the picture
    // (null: the plug-in reports none, and the picture shows the waves
    // alone); `sampleRate`: the file's, which the plug-in runs at.
    RenderPlot(float tempo, const RenderEvents* events, int sampleRate);

    void startsAt(std::int64_t engineFrame) override { enginePosition = engineFrame; }
    void engineBlock(const float* input, std::int32_t frames) override;
    void outputFrames(const float* interleaved, std::int64_t frames) override;

    // Draws the input's frames and the output frames that were written into a
    // PNG; throws ToolFailure (output) when it cannot be written.
    void save(const std::string& path, std::int64_t inputFramesRead, std::int64_t outputFramesWritten,
              const std::string& title) const;

private:
    const RenderEvents* events;
    int rate;
    float tempo;
    std::int64_t enginePosition = 0;
    WaveEnvelope input;
    WaveEnvelope left;
    WaveEnvelope right;
};

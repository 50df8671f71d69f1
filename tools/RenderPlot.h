// A picture of a render: the plug-in's input, the two outputs, where onsets
// fired and where each tap starts, over a time axis in seconds and bars.
//
// The plug-in tells its host nothing of its onsets and taps, so a second
// engine, built from the same sources as the plug-in and set to the same
// parameter values, hears the same blocks and reports what it books.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/RenderObserver.h"

class PatternState;
class TapScheduler;

class RenderPlot : public RenderObserver {
public:
    // `values`: the plug-in's 58 parameter values when processing starts.
    RenderPlot(const std::vector<float>& values, int engineRate, int fileRate);
    ~RenderPlot() override;
    RenderPlot(const RenderPlot&) = delete;
    RenderPlot& operator=(const RenderPlot&) = delete;

    void startsAt(std::int64_t engineFrame) override;
    void engineBlock(const float* input, std::int32_t frames) override;
    void outputFrames(const float* interleaved, std::int64_t frames) override;

    struct Tap {
        double seconds;
        int step;  // 1..16 as on the panel
    };
    const std::vector<double>& onsetSeconds() const { return onsets; }
    const std::vector<Tap>& taps() const { return booked; }

    // Draws the input's frames (at the file's rate) and the output frames that
    // were written into a PNG; throws ToolFailure (output) when it cannot be written.
    void save(const std::string& path, std::int64_t inputFramesRead, std::int64_t outputFramesWritten,
              const std::string& title) const;

private:
    // Minimum and maximum of each stretch of kBucket frames.
    struct Envelope {
        std::vector<float> low;
        std::vector<float> high;
        std::int64_t frames = 0;
        std::int64_t bucket = 1;
        void add(float value);
    };

    std::unique_ptr<PatternState> pattern;
    std::unique_ptr<TapScheduler> scheduler;
    std::vector<float> scratchLeft;
    std::vector<float> scratchRight;
    int engineRate;
    int fileRate;
    float tempo;
    std::int64_t enginePosition = 0;
    Envelope input;
    Envelope left;
    Envelope right;
    std::vector<double> onsets;
    std::vector<Tap> booked;
};

// Where the plug-in's onsets fired and where its taps start during a render,
// for the picture of the render (--plot) and the event file (--events).
//
// The plug-in tells its host nothing of its onsets and taps, so for now they
// come from a second engine (EngineCopyEvents): built from the same sources as
// the plug-in, set to the same parameter values, and fed the same blocks. A
// plug-in that reports them itself would be another RenderEvents.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/RenderObserver.h"

class PatternState;
class TapScheduler;

struct OnsetRecord {
    double seconds;       // from the input's first sample
    std::int64_t sample;  // the same, in frames of the input file
    float level;          // the block's level: the sum of its absolute samples
    float threshold;      // the level that fires an onset
};

struct TapRecord {
    double seconds;
    std::int64_t sample;
    int step;    // 1..16 as on the panel
    float gain;  // the step's volume (step 1: times the feedback)
    float pan;   // 0 left .. 0.5 centre .. 1 right
};

class RenderEvents {
public:
    virtual ~RenderEvents() = default;
    // In the order they happen.
    virtual std::vector<OnsetRecord> onsets() const = 0;
    virtual std::vector<TapRecord> taps() const = 0;
};

class EngineCopyEvents : public RenderEvents, public RenderObserver {
public:
    // `values`: the plug-in's 58 parameter values when processing starts;
    // `sampleRate`: the file's, which the plug-in runs at.
    EngineCopyEvents(const std::vector<float>& values, int sampleRate);
    ~EngineCopyEvents() override;
    EngineCopyEvents(const EngineCopyEvents&) = delete;
    EngineCopyEvents& operator=(const EngineCopyEvents&) = delete;

    void startsAt(std::int64_t engineFrame) override { enginePosition = engineFrame; }
    void engineBlock(const float* input, std::int32_t frames) override;
    void outputFrames(const float*, std::int64_t) override {}

    std::vector<OnsetRecord> onsets() const override { return fired; }
    std::vector<TapRecord> taps() const override;

private:
    OnsetRecord at(std::int64_t engineFrame) const;

    std::unique_ptr<PatternState> pattern;
    std::unique_ptr<TapScheduler> scheduler;
    std::vector<float> scratchLeft;
    std::vector<float> scratchRight;
    int rate;
    std::int64_t enginePosition = 0;
    std::vector<OnsetRecord> fired;
    std::vector<TapRecord> booked;
};

// Where the plug-in's onsets fired and where its taps start during a render,
// for the picture of the render (--plot) and the event file (--events): what
// the plug-in that rendered reports of each block it processed
// (base/BlockEvents.h).
#pragma once

#include <cstdint>
#include <vector>

#include "base/BlockEvents.h"
#include "tools/PluginHost.h"
#include "tools/RenderObserver.h"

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

class RenderEvents : public RenderObserver {
public:
    // The plug-in's report, which it writes from now on; null from a plug-in
    // that keeps none (one not of this project, or of an older release).
    static const PtBlockEvents* requestReport(PluginHost& plugin);

    // `report`: what requestReport answered, read after every block;
    // `sampleRate`: the file's, which the plug-in runs at.
    RenderEvents(const PtBlockEvents& report, int sampleRate) : report(report), rate(sampleRate) {}

    void startsAt(std::int64_t engineFrame) override { firstFrame = engineFrame; }
    // Throws ToolFailure (plug-in) when the report is not that of the block.
    void blockProcessed(std::int32_t frames) override;

    // In the order they happen.
    const std::vector<OnsetRecord>& onsets() const { return fired; }
    std::vector<TapRecord> taps() const;

private:
    OnsetRecord at(std::int64_t engineFrame) const;

    const PtBlockEvents& report;
    int rate;
    std::int64_t firstFrame = 0;
    // The report's count of frames at the first block, and the frames since.
    std::int64_t reportOrigin = -1;
    std::int64_t framesProcessed = 0;
    std::vector<OnsetRecord> fired;
    std::vector<TapRecord> booked;
};

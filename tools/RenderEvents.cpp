#include "tools/RenderEvents.h"

#include <algorithm>

#include "tools/ToolFailure.h"

const PtBlockEvents* RenderEvents::requestReport(PluginHost& plugin) {
    const auto* report =
        reinterpret_cast<const PtBlockEvents*>(plugin.dispatch(kPrivateRequest, kBlockEventsKey, kBlockEventsVersion));
    if (report == nullptr || report->size < sizeof(PtBlockEvents) || report->version != kBlockEventsVersion)
        return nullptr;
    return report;
}

OnsetRecord RenderEvents::at(std::int64_t engineFrame) const {
    return {static_cast<double>(engineFrame) / rate, engineFrame, 0.0f, 0.0f};
}

void RenderEvents::blockProcessed(std::int32_t frames) {
    if (reportOrigin < 0) reportOrigin = report.blockStart;
    if (report.blockStart != reportOrigin + framesProcessed || report.frames != frames ||
        report.tapCount < 0 || report.tapCount > kMostTapsInABlock)
        throw ToolFailure(exitcode::kPlugin, "the plug-in's report of its onsets and taps is not that of the block "
                                             "it processed; nothing was written");
    const std::int64_t blockFrame = firstFrame + framesProcessed;
    framesProcessed += frames;
    if (report.onset != 0) {
        OnsetRecord onset = at(blockFrame);
        onset.level = report.level;
        onset.threshold = report.threshold;
        fired.push_back(onset);
    }
    for (std::int32_t k = 0; k < report.tapCount; ++k) {
        const PtBookedTap& tap = report.taps[k];
        const OnsetRecord start = at(blockFrame + tap.offset);
        booked.push_back({start.seconds, start.sample, tap.step, tap.gain, tap.pan});
    }
}

std::vector<TapRecord> RenderEvents::taps() const {
    std::vector<TapRecord> inOrder = booked;
    std::stable_sort(inOrder.begin(), inOrder.end(),
                     [](const TapRecord& a, const TapRecord& b) { return a.sample < b.sample; });
    return inOrder;
}

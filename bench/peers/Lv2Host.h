// What an LV2 host provides for the plug-ins it runs: the plug-in world, the
// URID map and the options (sample rate and block lengths). It outlives every
// instance it makes.
#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <string>
#include <vector>

class Lv2Host {
public:
    Lv2Host();
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    LilvWorld* world() const { return lilvWorld; }
    // Null when no installed bundle describes the plug-in.
    const LilvPlugin* plugin(const std::string& uri) const;
    LV2_URID map(const char* uri);

    // The feature list for the next instance, which runs with this block length
    // and schedules its jobs with `worker`. Only one instance lives at a time,
    // so the options can be rewritten per run.
    const LV2_Feature* const* featuresFor(int blockLength, LV2_Worker_Schedule* worker);
    // The first required feature of the plug-in that this host does not offer, or "".
    std::string missingFeature(const LilvPlugin* plugin) const;

    LV2_URID atomSequence = 0;
    LV2_URID atomChunk = 0;

private:
    static LV2_URID mapEntry(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapEntry(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    LilvWorld* lilvWorld = nullptr;
    std::vector<std::string> uris;  // URID n is uris[n - 1]
    LV2_URID_Map mapFeatureData{};
    LV2_URID_Unmap unmapFeatureData{};
    std::int32_t minBlock = 0;
    std::int32_t maxBlock = 0;
    std::int32_t nominalBlock = 0;
    std::int32_t sequenceSize = 0;
    float sampleRate = 44100.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
};

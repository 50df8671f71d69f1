/*
 * Keeps the lilv world, numbers URIs on demand and assembles the feature list handed to a plug-in
 * at instantiation. The map and unmap callbacks receive this object as their handle and share one
 * URI table with the host's own code, so both sides agree on the numbers. Options and features
 * hold pointers to members of this object, which is why it must stay in place while an instance
 * uses them.
 */
#include "bench/peers/Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <algorithm>

namespace {
// Room for the events of one block on an atom port that states no minimum size.
constexpr std::int32_t kSequenceBytes = 8192;
}  // namespace

Lv2Host::Lv2Host() {
    lilvWorld = lilv_world_new();
    lilv_world_load_all(lilvWorld);
    mapFeatureData = {this, &Lv2Host::mapEntry};
    unmapFeatureData = {this, &Lv2Host::unmapEntry};
    // Mapped up front because the atom buffers are stamped with these two numbers before each run.
    // As the table is still empty, they become 1 and 2.
    atomSequence = map(LV2_ATOM__Sequence);
    atomChunk = map(LV2_ATOM__Chunk);
}

Lv2Host::~Lv2Host() { lilv_world_free(lilvWorld); }

// The node serves only as the search key and is freed at once; the plug-in found belongs to the
// world and is valid as long as that is.
const LilvPlugin* Lv2Host::plugin(const std::string& uri) const {
    LilvNode* node = lilv_new_uri(lilvWorld, uri.c_str());
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilvWorld), node);
    lilv_node_free(node);
    return found;
}

// A linear search that returns the existing number for a known URI and appends an unknown one.
// Numbers start at 1 because LV2 reserves 0 as invalid: the third distinct URI gets 3 and sits at
// index 2. Entries must never be removed or reordered, or numbers already handed out would change
// meaning.
LV2_URID Lv2Host::map(const char* uri) {
    const auto known = std::find(uris.begin(), uris.end(), uri);
    if (known != uris.end()) return static_cast<LV2_URID>(known - uris.begin() + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

LV2_URID Lv2Host::mapEntry(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<Lv2Host*>(handle)->map(uri);
}

const char* Lv2Host::unmapEntry(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    const auto* host = static_cast<Lv2Host*>(handle);
    if (urid == 0 || urid > host->uris.size()) return nullptr;
    return host->uris[urid - 1].c_str();
}

// Overwrites the values and lists of the previous call, so the returned pointer is good only until
// the next one. Minimum, maximum and nominal length are equal because the block length is promised
// to be fixed.
const LV2_Feature* const* Lv2Host::featuresFor(int blockLength, LV2_Worker_Schedule* worker) {
    minBlock = blockLength;
    maxBlock = blockLength;
    nominalBlock = blockLength;
    sequenceSize = kSequenceBytes;
    const LV2_URID intType = map(LV2_ATOM__Int);
    const LV2_URID floatType = map(LV2_ATOM__Float);
    options = {
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), intType, &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType, &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), intType, &nominalBlock},
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__sequenceSize), sizeof(std::int32_t), intType, &sequenceSize},
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // The complete vector is built before pointers to its elements are taken below, since later
    // growth could move them. The list ends with a null pointer, as LV2 expects.
    features = {
        {LV2_URID__map, &mapFeatureData},          {LV2_URID__unmap, &unmapFeatureData},
        {LV2_OPTIONS__options, options.data()},    {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        {LV2_BUF_SIZE__fixedBlockLength, nullptr}, {LV2_WORKER__schedule, worker},
    };
    featureList.clear();
    for (const LV2_Feature& feature : features) featureList.push_back(&feature);
    featureList.push_back(nullptr);
    return featureList.data();
}

std::string Lv2Host::missingFeature(const LilvPlugin* plugin) const {
    // Must name the same features as the list built in featuresFor(); a feature added to only one
    // of them would be wrongly refused or wrongly accepted.
    static const char* const offered[] = {LV2_URID__map,
                                          LV2_URID__unmap,
                                          LV2_OPTIONS__options,
                                          LV2_BUF_SIZE__boundedBlockLength,
                                          LV2_BUF_SIZE__fixedBlockLength,
                                          LV2_WORKER__schedule};
    std::string missing;
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH(nodes, i, required) {
        const std::string uri = lilv_node_as_uri(lilv_nodes_get(required, i));
        if (std::find(std::begin(offered), std::end(offered), uri) == std::end(offered)) {
            missing = uri;
            break;
        }
    }
    lilv_nodes_free(required);
    return missing;
}

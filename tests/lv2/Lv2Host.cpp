/*
 * Plays the host for an instance of the plug-in within the test process: it instantiates it, owns
 * the buffers behind its ports and calls its entry points. The plug-in and the forge that writes
 * the events share one URID map, so they agree on every type number. Tests set controls and events
 * first, then run connects the buffers and processes them; activate belongs before the first run.
 */
#include "tests/lv2/Lv2Host.h"

#include <algorithm>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/time/time.h>

#include "parameters/Parameters.h"

namespace lv2test {

// The interface points to this object and the feature to the interface, so the map must stay where
// it was built.
UridMap::UridMap() : mapInterface{this, &UridMap::mapEntry}, mapFeature{LV2_URID__map, &mapInterface} {
    uris.reserve(64);
}

// A URI's number is its place plus one, since 0 means failure in LV2: the first gets 1, the second
// 2, and asking for the first again gives 1.
LV2_URID UridMap::map(const char* uri) {
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

LV2_URID UridMap::mapEntry(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->map(uri); }

Instance::Instance(double rate, bool withMap) {
    entry = lv2_descriptor(0);
    // Parameters without a port are skipped because control has no slot for them.
    for (std::int32_t i = 0; i < kParameterCount; ++i)
        if (lv2ports::hasPort(i)) control(i) = describeParameter(i).defaultValue;
    const LV2_Feature* features[] = {uridMap.feature(), nullptr};
    const LV2_Feature* none[] = {nullptr};
    // Without the map the plug-in gets an empty, null-terminated list.
    if (entry != nullptr) handle = entry->instantiate(entry, rate, "/nowhere/", withMap ? features : none);
    // The forge maps its URIs here, before any run, as a host does.
    lv2_atom_forge_init(&forge, uridMap.mapper());
    clearEvents();
}

Instance::~Instance() {
    if (handle != nullptr) entry->cleanup(handle);
}

void Instance::activate() { entry->activate(handle); }

void Instance::deactivate() { entry->deactivate(handle); }

// The parameter must have a port. Ports are connected to these slots, so the next run sees a
// change.
float& Instance::control(std::int32_t parameter) {
    return controls[lv2ports::portOfParameter(parameter) - lv2ports::kFirstParameterPort];
}

// Leaves a valid sequence without events. run never does this itself, so a told position is sent
// again on each run until it is replaced or cleared.
void Instance::clearEvents() {
    lv2_atom_forge_set_buffer(&forge, events, sizeof events);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    lv2_atom_forge_pop(&forge, &frame);
}

void Instance::tellPosition(double tempo, TempoAtom as) {
    lv2_atom_forge_set_buffer(&forge, events, sizeof events);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    lv2_atom_forge_frame_time(&forge, 0);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object(&forge, &object, 0, uridMap.map(LV2_TIME__Position));
    lv2_atom_forge_key(&forge, uridMap.map(LV2_TIME__speed));
    lv2_atom_forge_float(&forge, 1.0f);
    // With none, the key itself is left out, not sent as zero.
    if (as != TempoAtom::none) {
        lv2_atom_forge_key(&forge, uridMap.map(LV2_TIME__beatsPerMinute));
        switch (as) {
            case TempoAtom::asFloat:
                lv2_atom_forge_float(&forge, static_cast<float>(tempo));
                break;
            case TempoAtom::asDouble:
                lv2_atom_forge_double(&forge, tempo);
                break;
            case TempoAtom::asInt:
                // Drops the fraction: 120.7 is sent as 120.
                lv2_atom_forge_int(&forge, static_cast<std::int32_t>(tempo));
                break;
            case TempoAtom::asLong:
                lv2_atom_forge_long(&forge, static_cast<std::int64_t>(tempo));
                break;
            case TempoAtom::none:
                break;
        }
    }
    lv2_atom_forge_key(&forge, uridMap.map(LV2_TIME__beatUnit));
    lv2_atom_forge_int(&forge, 4);
    // Frames nest, so the object closes before its sequence.
    lv2_atom_forge_pop(&forge, &object);
    lv2_atom_forge_pop(&forge, &sequence);
}

void Instance::connectAll(float* inputBuffer) {
    entry->connect_port(handle, lv2ports::kInput, inputBuffer);
    entry->connect_port(handle, lv2ports::kOutputLeft, left.data());
    entry->connect_port(handle, lv2ports::kOutputRight, right.data());
    entry->connect_port(handle, lv2ports::kTimeEvents, events);
    entry->connect_port(handle, lv2ports::kSync, &sync);
    for (std::uint32_t i = 0; i < lv2ports::kParameterPortCount; ++i)
        entry->connect_port(handle, lv2ports::kFirstParameterPort + i, &controls[i]);
}

void Instance::run(const float* in, std::uint32_t frames, bool inPlace) {
    // The host's leftovers, which a replacing plug-in must not keep.
    left.assign(frames, 0.75f);
    right.assign(frames, -0.75f);
    input.assign(in, in + frames);
    float* source = input.data();
    if (inPlace) {
        std::copy(input.begin(), input.end(), left.begin());
        source = left.data();
    }
    // Connected anew each time, because the assigns above may have moved the buffers.
    connectAll(source);
    entry->run(handle, frames);
}

// Uses the buffers as the last run left them, so frames must not exceed that run's.
void Instance::runPrepared(std::uint32_t frames) { entry->run(handle, frames); }

}  // namespace lv2test

// One instance of the LV2 plug-in: the effect every front end drives, the
// host's port buffers, and what was last handed to the effect from them. The
// port values are the whole state: a control port's value reaches the effect
// only when it differs from what was last handed over (a write of the step
// length or the tempo can clear the echo, so one must not be repeated every
// block), and the tempo the effect plays is the song's while sync is on and the
// host tells one (time:Position's time:beatsPerMinute), the BPM port's otherwise.
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include "effect/EchoEffect.h"
#include "lv2/Ports.h"

class StepEchoPlugin {
public:
    // An instance for the host's rate and features (urid:map is the one read),
    // built through the allocation seam; null when the rate is no rate or
    // memory runs out.
    static StepEchoPlugin* create(double sampleRate, const LV2_Feature* const* features);
    static void destroy(StepEchoPlugin* plugin);

    // `map` may be null (a host that passes no urid:map, as lilv's lv2apply):
    // then no time event can be read, and the BPM port always rules.
    StepEchoPlugin(float sampleRate, const LV2_URID_Map* map);
    StepEchoPlugin(const StepEchoPlugin&) = delete;
    StepEchoPlugin& operator=(const StepEchoPlugin&) = delete;

    bool isComplete() const { return echo.isComplete(); }

    void connectPort(std::uint32_t port, void* data);
    // Activation starts from silence: the echo and the capture are cleared.
    void activate();
    void deactivate();
    // `frames` may be 0 and may change from call to call. Allocates nothing,
    // takes no lock, makes no system call.
    void run(std::uint32_t frames);

    // What the effect holds, for the tests.
    float effectValue(std::int32_t parameter) { return echo.readParameter(parameter); }
    // The song's tempo last heard, or 0 when the host told none.
    float songTempo() const { return hostTempo; }
    // How many port values have been handed to the effect.
    std::uint64_t valuesHandedOver() const { return handedOverCount; }

private:
    void readTimeEvents();
    void readPosition(const LV2_Atom_Object* position);
    void applyControlPorts();

    struct Uris {
        LV2_URID atomObject = 0;
        LV2_URID atomBlank = 0;
        LV2_URID atomFloat = 0;
        LV2_URID atomDouble = 0;
        LV2_URID atomInt = 0;
        LV2_URID atomLong = 0;
        LV2_URID timePosition = 0;
        LV2_URID timeBeatsPerMinute = 0;
    };

    EchoEffect echo;
    Uris uris;
    bool canReadEvents = false;

    const float* input = nullptr;
    float* outputLeft = nullptr;
    float* outputRight = nullptr;
    const LV2_Atom_Sequence* timeEvents = nullptr;
    const float* sync = nullptr;
    const float* controls[lv2ports::kParameterPortCount] = {};

    // The bits of the value last handed to the effect for each control port
    // (for the BPM port, the tempo played); a port's first run hands it over
    // whatever it holds.
    std::uint32_t lastBits[lv2ports::kParameterPortCount] = {};
    bool handedOver[lv2ports::kParameterPortCount] = {};
    std::uint64_t handedOverCount = 0;
    float hostTempo = 0.0f;
};

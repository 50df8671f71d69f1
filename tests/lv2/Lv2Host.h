// A small LV2 host for the plug-in's tests: the descriptor's functions called
// as a host calls them, every port connected to a buffer of the host's, the
// control ports starting from the description's defaults (the table's), and
// the time port holding the host's transport as an atom sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include "lv2/Ports.h"

extern "C" const LV2_Descriptor* lv2_descriptor(std::uint32_t index);

namespace lv2test {

// urid:map over a list of the URIs seen.
class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    const LV2_Feature* feature() const { return &mapFeature; }
    LV2_URID_Map* mapper() { return &mapInterface; }

private:
    static LV2_URID mapEntry(LV2_URID_Map_Handle handle, const char* uri);

    std::vector<std::string> uris;
    LV2_URID_Map mapInterface;
    LV2_Feature mapFeature;
};

// What the host's transport tells in one block: a tempo as one of the atom
// number types, or a position without a tempo.
enum class TempoAtom { asFloat, asDouble, asInt, asLong, none };

class Instance {
public:
    // With `withMap` false the host passes no feature at all, as lv2apply.
    explicit Instance(double rate = 44100.0, bool withMap = true);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return handle != nullptr; }
    void activate();
    void deactivate();

    // The control port of a parameter (which must have one).
    float& control(std::int32_t parameter);
    float sync = 1.0f;

    // The next runs' time events: none, or one time:Position.
    void clearEvents();
    void tellPosition(double tempo, TempoAtom as = TempoAtom::asFloat);

    // One block of `frames` samples of `in` (which need not hold more), the
    // outputs answered in `left` and `right` (resized to `frames`). With
    // `inPlace` the input goes through the left output's buffer.
    void run(const float* in, std::uint32_t frames, bool inPlace = false);
    std::vector<float> left, right;

    // A run without copying anything, for the allocation count: the buffers
    // (those of the last run; the input in `prepared`) must hold `frames` samples.
    void runPrepared(std::uint32_t frames);
    float* prepared() { return input.data(); }

    LV2_Handle instanceHandle() const { return handle; }
    const LV2_Descriptor* descriptor() const { return entry; }

private:
    void connectAll(float* inputBuffer);

    UridMap uridMap;
    const LV2_Descriptor* entry = nullptr;
    LV2_Handle handle = nullptr;
    float controls[lv2ports::kParameterPortCount];
    std::vector<float> input;
    alignas(8) std::uint8_t events[1024];
    LV2_Atom_Forge forge;
};

}  // namespace lv2test

// What the host-behaviour tests share: a host callback that may be called from
// any thread and allocates nothing, an instance built through the entry and
// closed at the end of its scope, a drum-like input, and a look at the tap
// scheduler of an instance.
#pragma once

#include <cstdint>
#include <vector>

#include "host/AEffect.h"

class TapScheduler;

namespace reliability {

// Answers the version question and 0 to everything else; keeps no record.
VstIntPtr PULSETRAIL_CALLBACK quietHost(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value,
                                        void* pointer, float option);

class Instance {
public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* record() const { return effect; }
    bool hasEditor() const { return effect != nullptr && (effect->flags & effFlagsHasEditor) != 0; }
    void set(std::int32_t index, float value) { effect->setParameter(effect, index, value); }
    float get(std::int32_t index) { return effect->getParameter(effect, index); }
    VstIntPtr request(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr,
                      float option = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, pointer, option);
    }
    void process(const float* input, float* left, float* right, std::int32_t frames) {
        float* inputs[1] = {const_cast<float*>(input)};
        float* outputs[2] = {left, right};
        effect->process(effect, inputs, outputs, frames);
    }
    // Closes now rather than at the end of the scope.
    void close();

private:
    AEffect* effect = nullptr;
};

// A kick drum: a decaying low cosine starting at full level, 4000 samples long.
constexpr int kKickLength = 4000;
float kickSample(int sinceHit);
// Silence of `length` samples with a kick at each of `hits`.
std::vector<float> drumTrack(std::size_t length, const std::vector<std::size_t>& hits);
// `count` kicks `spacing` samples apart from sample 0, the track ending
// `spacing` after the last.
std::vector<float> evenDrumTrack(std::size_t count, std::size_t spacing);

// The tap scheduler of an instance built through the entry.
const TapScheduler& schedulerOf(AEffect* record);

// All 16 steps on, feedback 0, shuffle 0, 120 BPM: each tap then sounds
// exactly once, at its step, with the step's volume.
void plainPattern(Instance& instance);

}  // namespace reliability

// Builds an effect through its entry and drives it through its record only, as
// a host does.
#pragma once

#include <cstdint>
#include <vector>

#include "host/AEffect.h"
#include "tests/support/RecordingHost.h"

class EffectHarness {
public:
    explicit EffectHarness(AEffect* (*entry)(HostCallback));
    ~EffectHarness();
    EffectHarness(const EffectHarness&) = delete;
    EffectHarness& operator=(const EffectHarness&) = delete;

    AEffect* effect() const { return record; }
    void set(std::int32_t index, float value) { record->setParameter(record, index, value); }
    float get(std::int32_t index) { return record->getParameter(record, index); }
    VstIntPtr request(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr,
                      float option = 0.0f) {
        return record->dispatcher(record, opcode, index, value, pointer, option);
    }

    // Processes `input` in blocks of `block` samples; the outputs start from
    // `preset` (what the host left in them) and are returned concatenated.
    struct Output {
        std::vector<float> left, right;
    };
    Output process(const std::vector<float>& input, int block, float preset = 0.0f);

    RecordingHost host;

private:
    AEffect* record = nullptr;
};

// A host callback that records every call the effect makes and answers as told.
#pragma once

#include <cstdint>
#include <vector>

#include "host/AEffect.h"

struct HostCall {
    AEffect* effect;
    std::int32_t opcode;
    std::int32_t index;
    VstIntPtr value;
    void* pointer;
    float option;
};

class RecordingHost {
public:
    // The callback reaches the host that is current on the calling thread.
    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    static VstIntPtr PULSETRAIL_CALLBACK callback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                  VstIntPtr value, void* pointer, float option);

    std::vector<HostCall> calls;
    VstIntPtr versionAnswer = 2400;
    VstIntPtr otherAnswer = 0;

    // The automation calls (opcode 0) made so far.
    std::vector<HostCall> automations() const;

private:
    RecordingHost* previous;
};

/*
 * Routes the static callback to the RecordingHost built last on the calling thread. Each host
 * saves the one before it and restores it when destroyed, so hosts on one thread must be destroyed
 * in reverse order of construction.
 */
#include "tests/support/RecordingHost.h"

namespace {
thread_local RecordingHost* currentHost = nullptr;
}

RecordingHost::RecordingHost() : previous(currentHost) { currentHost = this; }

RecordingHost::~RecordingHost() { currentHost = previous; }

VstIntPtr PULSETRAIL_CALLBACK RecordingHost::callback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                      VstIntPtr value, void* pointer, float option) {
    RecordingHost* host = currentHost;
    // With no host on this thread the call is answered but not recorded.
    if (host == nullptr) return opcode == audioMasterVersion ? 2400 : 0;
    host->calls.push_back({effect, opcode, index, value, pointer, option});
    return opcode == audioMasterVersion ? host->versionAnswer : host->otherAnswer;
}

std::vector<HostCall> RecordingHost::automations() const {
    std::vector<HostCall> result;
    for (const HostCall& call : calls)
        if (call.opcode == audioMasterAutomate) result.push_back(call);
    return result;
}

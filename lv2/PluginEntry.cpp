// The LV2 entry: lv2_descriptor and the descriptor's functions. Each function a
// host calls holds the floating-point guard around an out-of-line call into
// the instance, as the VST entries do.
#include <lv2/core/lv2.h>

#include "base/FloatingPointGuard.h"
#include "lv2/Ports.h"
#include "lv2/StepEchoPlugin.h"

namespace {

StepEchoPlugin* from(LV2_Handle handle) { return static_cast<StepEchoPlugin*>(handle); }

LV2_Handle instantiateEntry(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    const FloatingPointGuard guard;
    return StepEchoPlugin::create(rate, features);
}

void connectPortEntry(LV2_Handle handle, std::uint32_t port, void* data) {
    const FloatingPointGuard guard;
    from(handle)->connectPort(port, data);
}

void activateEntry(LV2_Handle handle) {
    const FloatingPointGuard guard;
    from(handle)->activate();
}

void runEntry(LV2_Handle handle, std::uint32_t frames) {
    const FloatingPointGuard guard(FloatingPointGuard::Work::audio);
    from(handle)->run(frames);
}

void deactivateEntry(LV2_Handle handle) {
    const FloatingPointGuard guard;
    from(handle)->deactivate();
}

void cleanupEntry(LV2_Handle handle) {
    const FloatingPointGuard guard;
    StepEchoPlugin::destroy(from(handle));
}

const void* extensionDataEntry(const char*) { return nullptr; }

const LV2_Descriptor descriptor = {
    kLv2PluginUri, instantiateEntry, connectPortEntry, activateEntry, runEntry, deactivateEntry, cleanupEntry,
    extensionDataEntry,
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}

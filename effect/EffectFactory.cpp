#include "effect/EffectFactory.h"

#include "host/Allocation.h"
#include "host/EffectBase.h"

namespace {
// Stands in for the step echo until it is built: a silent effect with the
// system's program and parameter counts.
class SilentEffect : public EffectBase {
public:
    explicit SilentEffect(HostCallback hostCallback) : EffectBase(hostCallback, 8, 58) {}
    void processBlock(float**, float**, std::int32_t) override {}
};
}  // namespace

EffectBase* createPluginEffect(HostCallback hostCallback) {
    return allocateObject<SilentEffect>(hostCallback);
}

#include "effect/EffectFactory.h"

#include "effect/StepDelayEdit.h"
#include "host/Allocation.h"

EffectBase* createPluginEffect(HostCallback hostCallback) {
    return allocateObject<StepDelayEdit>(hostCallback);
}

/*
 * Hides the concrete effect type, editor included, behind a base pointer.
 */
#include "effect/EffectFactory.h"

#include "base/Allocation.h"
#include "effect/StepDelayEdit.h"

EffectBase* createPluginEffect(HostCallback hostCallback) { return allocateObject<StepDelayEdit>(hostCallback); }

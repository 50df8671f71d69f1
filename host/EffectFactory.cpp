/*
 * Binds the factory to StepDelayEdit, so callers need only EffectBase.
 */
#include "host/EffectFactory.h"

#include "base/Allocation.h"
#include "host/StepDelayEdit.h"

EffectBase* createPluginEffect(HostCallback hostCallback) { return allocateObject<StepDelayEdit>(hostCallback); }

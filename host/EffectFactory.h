#pragma once

#include "host/AEffect.h"

class EffectBase;

// Builds the effect that `main` hands to the host; null when no memory.
EffectBase* createPluginEffect(HostCallback hostCallback);

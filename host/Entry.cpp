#include "host/Entry.h"

#include "base/ModuleState.h"
#include "host/EffectFactory.h"
#include "host/EffectBase.h"
#include "base/FloatingPointGuard.h"

extern "C" AEffect* pulsetrailMain(HostCallback hostCallback) {
    const FloatingPointGuard guard;
    if (hostCallback == nullptr) return nullptr;
    if (hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;

    // Cleared first, so that one failed construction does not make every later
    // one in the same process fail as well.
    constructionFailed = 0;
    EffectBase* effect = createPluginEffect(hostCallback);
    if (effect == nullptr) return nullptr;
    if (constructionFailed != 0) {
        delete effect;
        constructionFailed = 0;
        return nullptr;
    }
    return effect->hostRecord();
}

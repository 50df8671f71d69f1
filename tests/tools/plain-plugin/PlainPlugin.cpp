// A plug-in library of another effect: one input to both outputs at half its
// level, no parameters, and no answer to any request of ours (0 to every
// opcode), as a plug-in the tool did not come with gives.
#include <cstring>

#include "host/AEffect.h"

namespace {

VstIntPtr PULSETRAIL_CALLBACK dispatch(AEffect* effect, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    if (opcode == effClose) delete effect;
    return 0;
}

void PULSETRAIL_CALLBACK process(AEffect*, float** inputs, float** outputs, std::int32_t frames) {
    for (std::int32_t i = 0; i < frames; ++i) {
        outputs[0][i] += 0.5f * inputs[0][i];
        outputs[1][i] += 0.5f * inputs[0][i];
    }
}

void PULSETRAIL_CALLBACK setParameter(AEffect*, std::int32_t, float) {}

float PULSETRAIL_CALLBACK getParameter(AEffect*, std::int32_t) { return 0.0f; }

}  // namespace

extern "C" AEffect* plainPluginEntry(HostCallback) {
    auto* effect = new AEffect;
    std::memset(effect, 0, sizeof *effect);
    effect->magic = kEffectMagic;
    effect->dispatcher = dispatch;
    effect->process = process;
    effect->setParameter = setParameter;
    effect->getParameter = getParameter;
    effect->numPrograms = 1;
    effect->numInputs = 1;
    effect->numOutputs = 2;
    effect->ioRatio = 1.0f;
    effect->uniqueID = 0x506C6E46;  // 'PlnF'
    return effect;
}

__asm__(".globl main\n\t.type main, @function\n\t.set main, plainPluginEntry");

// The tempo-driven step echo as a VST 1.0 effect: the record's operations
// handed to the effect every front end drives (effect/EchoEffect.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "effect/EchoEffect.h"
#include "effect/EffectListener.h"
#include "host/EffectBase.h"

// Whether the record announces replacing processing (flags bit 4): the CMake
// option PULSETRAIL_ANNOUNCE_REPLACING, on by default for Linux builds only.
#if !defined(PULSETRAIL_ANNOUNCE_REPLACING)
#define PULSETRAIL_ANNOUNCE_REPLACING 0
#endif
inline constexpr bool kAnnounceReplacing = PULSETRAIL_ANNOUNCE_REPLACING != 0;

class StepDelay : public EffectBase, private EffectListener {
public:
    explicit StepDelay(HostCallback hostCallback);
    ~StepDelay() override;

    void writeParameter(std::int32_t index, float value) override;
    float readParameter(std::int32_t index) override;
    std::int32_t currentProgramIndex() override;
    void selectProgram(std::int32_t index) override;
    void renameProgram(char* text) override;
    void copyProgramName(char* text) override;
    void processBlock(float** inputs, float** outputs, std::int32_t frames) override;
    void processBlockReplacing(float** inputs, float** outputs, std::int32_t frames) override;
    float takeVuLevel() override;
    // The parameter table's short name, unit and the editor's text, each of at
    // most eight characters.
    void copyParameterUnit(std::int32_t index, char* text) override;
    void copyParameterText(std::int32_t index, char* text) override;
    void copyParameterTitle(std::int32_t index, char* text) override;
    // The requests of 0..22, the names and automation of the later versions
    // (effCanBeAutomated, effGetEffectName, effGetVendorString,
    // effGetProductString) and our hosts' request for the report of the
    // engine's onsets and taps (base/BlockEvents.h).
    VstIntPtr handleRequest(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* pointer,
                            float option) override;
    void changeSampleRate(float rate) override;
    void onSuspend() override;
    void onResume() override;

    EchoEffect& echoEffect() { return echo; }

private:
    // Every write, from the host or the editor, marks the editor for an update.
    void parameterWritten(std::int32_t index) override;
    // The editor's moves reach the host through writeParameterAndTellHost.
    void parameterEdited(std::int32_t, float) override {}

    EchoEffect echo;
    std::atomic<float> vuLevel;
};

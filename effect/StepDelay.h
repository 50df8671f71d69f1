// The tempo-driven step echo: eight programs, 58 parameters and the engine.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/EffectBase.h"

// Whether the record announces replacing processing (flags bit 4): the CMake
// option PULSETRAIL_ANNOUNCE_REPLACING, on by default for Linux builds only.
#if !defined(PULSETRAIL_ANNOUNCE_REPLACING)
#define PULSETRAIL_ANNOUNCE_REPLACING 0
#endif
inline constexpr bool kAnnounceReplacing = PULSETRAIL_ANNOUNCE_REPLACING != 0;

struct Program;
class PatternState;
class TapScheduler;

class StepDelay : public EffectBase {
public:
    explicit StepDelay(HostCallback hostCallback);
    ~StepDelay() override;

    void writeParameter(std::int32_t index, float value) override;
    float readParameter(std::int32_t index) override;
    void selectProgram(std::int32_t index) override;
    void renameProgram(char* text) override;
    void copyProgramName(char* text) override;
    void processBlock(float** inputs, float** outputs, std::int32_t frames) override;
    void processBlockReplacing(float** inputs, float** outputs, std::int32_t frames) override;
    float takeVuLevel() override;
    void onSuspend() override;
    void changeSampleRate(float rate) override;
    void onResume() override;

protected:
    void repeatEchoEveryStep();
    // One block, added to the outputs or (replacing) in place of what they held.
    void runBlock(float** inputs, float** outputs, std::int32_t frames, bool replacing);

    Program* programs;
    std::atomic<float> vuLevel;
    PatternState* patternState;
    TapScheduler* tapScheduler;
};

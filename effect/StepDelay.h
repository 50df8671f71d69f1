// The tempo-driven step echo: eight programs, 58 parameters and the engine.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/EffectBase.h"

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
    float takeVuLevel() override;
    void onSuspend() override;

protected:
    void repeatEchoEveryStep();

    Program* programs;
    std::atomic<float> vuLevel;
    PatternState* patternState;
    TapScheduler* tapScheduler;
};

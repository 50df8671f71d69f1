// The base class of every effect: holds the host record, turns host requests into
// virtual operations and gives each operation its default behaviour.
#pragma once

#include <atomic>
#include <cstdint>

#include "effect/ParameterAccess.h"
#include "host/AEffect.h"

class EditorBase;

// The three parameter operations are the editor's way to the effect
// (ParameterAccess): an editor reaches whatever the effect does with them.
class EffectBase : public ParameterAccess {
public:
    EffectBase(HostCallback hostCallback, std::int32_t programCount, std::int32_t parameterCount);

    // The virtual operations (43 of them).
    virtual ~EffectBase();
    void writeParameter(std::int32_t index, float value) override;
    float readParameter(std::int32_t index) override;
    void writeParameterAndTellHost(std::int32_t index, float value) override;
    virtual void processBlock(float** inputs, float** outputs, std::int32_t frames) = 0;
    virtual void processBlockReplacing(float** inputs, float** outputs, std::int32_t frames);
    virtual VstIntPtr handleRequest(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* pointer,
                                    float option);
    virtual void onOpen();
    virtual void onClose();
    virtual std::int32_t currentProgramIndex();
    virtual void selectProgram(std::int32_t index);
    virtual void renameProgram(char* text);
    virtual void copyProgramName(char* text);
    virtual void copyParameterUnit(std::int32_t index, char* text);
    virtual void copyParameterText(std::int32_t index, char* text);
    virtual void copyParameterTitle(std::int32_t index, char* text);
    virtual float takeVuLevel();
    virtual void changeSampleRate(float rate);
    virtual void changeBlockSize(std::int32_t size);
    virtual void onSuspend();
    virtual void onResume();
    virtual void assignUniqueId(std::int32_t id);
    virtual void assignInputCount(std::int32_t count);
    virtual void assignOutputCount(std::int32_t count);
    virtual void announceVu(std::int16_t flag);
    virtual void announceClip(std::int16_t flag);
    virtual void announceMono(std::int16_t flag);
    virtual void announceReplacing(std::int16_t flag);
    virtual void assignRealQualities(std::int32_t count);
    virtual void assignOffQualities(std::int32_t count);
    virtual void assignInitialDelay(std::int32_t delay);
    virtual float currentSampleRate();
    virtual std::int32_t currentBlockSize();
    virtual VstIntPtr askHostVersion();
    virtual VstIntPtr askHostCurrentId();
    virtual void giveHostIdle();
    virtual std::int16_t isInputPinConnected(std::int32_t index);
    virtual std::int16_t isOutputPinConnected(std::int32_t index);
    virtual void formatDecibels(float value, char* text);
    virtual void formatHertz(float samples, char* text);
    virtual void formatMilliseconds(float samples, char* text);
    virtual void formatReal(float value, char* text);
    virtual void formatInteger(std::int32_t value, char* text);

    AEffect* hostRecord() { return &record; }
    static EffectBase* fromRecord(AEffect* effect) { return static_cast<EffectBase*>(effect->object); }

    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    // For an editor that has obtained all its resources: the effect then owns
    // it and the host sees that the effect has an editor.
    void registerEditor(EditorBase* newEditor) {
        editor = newEditor;
        record.flags |= effFlagsHasEditor;
    }

    EditorBase* editor;

protected:
    float sampleRate;
    HostCallback hostCallback;
    std::int32_t programCount;
    std::int32_t parameterCount;
    // Read by parameter writes on any thread, changed by program changes.
    std::atomic<std::int32_t> currentProgram;
    std::int32_t blockSize;
    AEffect record;

private:
    void setFlag(std::int32_t bit, std::int16_t on);
};

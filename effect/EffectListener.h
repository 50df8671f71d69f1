// How a front end hears of changes to the effect it drives.
#pragma once

#include <cstdint>

class EffectListener {
public:
    // After every parameter write, from whichever thread made it (the front end
    // marks its editor for an update).
    virtual void parameterWritten(std::int32_t index) = 0;
    // After a write that the user made and the host should record
    // (`writeParameterAndTellHost`), with the value as it was written.
    virtual void parameterEdited(std::int32_t index, float value) = 0;

protected:
    EffectListener() = default;
    ~EffectListener() = default;
    EffectListener(const EffectListener&) = default;
    EffectListener& operator=(const EffectListener&) = default;
};

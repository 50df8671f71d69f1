// What an editor and its controls need of an effect: read a parameter, change
// it, and change it as the user's move that the host should record. The effect
// that runs in the same process provides it directly; a front end whose editor
// runs elsewhere gives the editor a mirror that forwards the writes.
#pragma once

#include <cstdint>

class ParameterAccess {
public:
    virtual float readParameter(std::int32_t index) = 0;
    // A change the host is not told of (the selection, the knob's own writes).
    virtual void writeParameter(std::int32_t index, float value) = 0;
    // A change the user made, which the host records.
    virtual void writeParameterAndTellHost(std::int32_t index, float value) = 0;

protected:
    ParameterAccess() = default;
    ~ParameterAccess() = default;
    ParameterAccess(const ParameterAccess&) = default;
    ParameterAccess& operator=(const ParameterAccess&) = default;
};

// The LV2 editor's own copy of the plug-in's parameters. The editor runs apart
// from the plug-in (perhaps in another process) and reaches it only through the
// host: what it writes goes out as port writes, what the host reports comes in
// as port events. Between the two it reads this copy, which keeps every value
// by the rules the effect keeps it (held in the row's range, a step on only at
// exactly 1, the tempo's tenths, the selection as an index), so that what the
// editor reads back after a write is what the plug-in holds once the write
// arrives. The knob (48) and the selection (49) are the editor's alone.
#pragma once

#include <array>
#include <cstdint>

#include "lv2/Ports.h"
#include "parameters/Parameters.h"

class ParameterMirror {
public:
    // A port write to make: `port` is lv2ports::kNoPort when there is none.
    struct PortWrite {
        std::uint32_t port = lv2ports::kNoPort;
        float value = 0.0f;
        bool made() const { return port != lv2ports::kNoPort; }
    };

    // The values of a new instance: every row's default, step 1's volume selected.
    ParameterMirror();

    // As the effect answers a read: 48 the selected parameter's value (0 when
    // the knob does not edit it), 57 and indices out of range 0.
    float read(std::int32_t index) const;

    // The editor's write, kept as the effect keeps it; answers the port write
    // that takes it to the plug-in. The port gets the value the effect would
    // keep (held in range; a step 1 or 0), so that the port's value is the
    // plug-in's state. A write to the normalized tempo (50, no port of its own)
    // goes out as the beats per minute it stands for, on the BPM port. None for
    // the editor's own state, for 57, for an index out of range, and when the
    // port already holds the value.
    PortWrite write(std::int32_t index, float value);

    // A control port's value from the host, kept as the plug-in keeps a value
    // written to that port. A value the port already holds changes nothing (a
    // host echoing the editor's own write). Answers whether the port is one of
    // the parameters'.
    bool receive(std::uint32_t port, float value);

private:
    // The effect's rules for a value written to `index`.
    void keep(std::int32_t index, float value);
    // What the port of `index` carries for the value just kept.
    float portValueAfter(std::int32_t index, float written) const;

    // As read back, by parameter index (48, 49 and 57 unused).
    std::array<float, kParameterCount> values{};
    // The last value each port carried, either way, by port index.
    std::array<float, lv2ports::kPortCount> portValues{};
    std::int32_t selection = kParamStepVolume;
};

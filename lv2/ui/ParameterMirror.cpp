/*
 * Holds the parameter values beside a record of what each port last carried, so a value the port
 * already has is neither sent nor applied again. Writes and port events both pass through keep,
 * which applies the value rules; a write then derives from the kept state what its port should
 * carry.
 */
#include "lv2/ui/ParameterMirror.h"

#include "parameters/ValueLimits.h"
#include "parameters/ValueScales.h"

// The normalized tempo has no port, so it gets its value when keep handles kParamTempo.
ParameterMirror::ParameterMirror() {
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        if (!lv2ports::hasPort(index)) continue;
        const float value = describeParameter(index).defaultValue;
        keep(index, value);
        portValues[lv2ports::portOfParameter(index)] = portValueAfter(index, value);
    }
    selection = selectionIndexOf(describeParameter(kParamSelection).defaultValue);
}

float ParameterMirror::read(std::int32_t index) const {
    if (!isParameter(index)) return 0.0f;
    switch (index) {
        case kParamValue:
            // knobEdits refuses kParamValue itself, so this call cannot recurse further. With 52
            // selected, a slider's parameter, the knob reads 0.
            return knobEdits(selection) ? read(selection) : 0.0f;
        case kParamSelection:
            return static_cast<float>(selection);
        case kParamSelected:
            return 0.0f;
        default:
            return values[static_cast<std::size_t>(index)];
    }
}

void ParameterMirror::keep(std::int32_t index, float value) {
    float* kept = values.data();
    if (isStepOn(index)) {
        kept[index] = value == 1.0f ? 1.0f : 0.0f;
        return;
    }
    switch (index) {
        case kParamValue:
        case kParamSelected:
            break;
        case kParamSelection:
            selection = selectionIndexOf(value);
            break;
        case kParamTempoNorm:
            kept[kParamTempoNorm] = holdInRangeOf(kParamTempoNorm, value);
            kept[kParamTempo] = tempoFromNormalized(kept[kParamTempoNorm]);
            break;
        case kParamTempo:
            // The normalized form follows the beats as written (held), the
            // beats as read the tenths of that.
            kept[kParamTempoNorm] = holdInRangeOf(kParamTempoNorm, normalizedTempo(holdInRangeOf(kParamTempo, value)));
            kept[kParamTempo] = tempoFromNormalized(kept[kParamTempoNorm]);
            break;
        default:
            kept[index] = holdInRangeOf(index, value);
            break;
    }
}

float ParameterMirror::portValueAfter(std::int32_t index, float written) const {
    if (index == kParamTempoNorm) return values[kParamTempo];
    // The beats as written, held: the plug-in, given them, keeps both tempo
    // forms as this copy keeps them.
    if (index == kParamTempo) return holdInRangeOf(kParamTempo, written);
    return values[static_cast<std::size_t>(index)];
}

ParameterMirror::PortWrite ParameterMirror::write(std::int32_t index, float value) {
    if (!isParameter(index)) return {};
    // Must precede portValueAfter, which reads the kept values; it also records a selection, which
    // has no port.
    keep(index, value);
    const std::uint32_t port = lv2ports::portOfParameter(index == kParamTempoNorm ? kParamTempo : index);
    if (port == lv2ports::kNoPort) return {};
    const float carried = portValueAfter(index, value);
    // With feedback at 1, a write of 1.4 is held to 1 and sends nothing.
    if (carried == portValues[port]) return {};
    portValues[port] = carried;
    return {port, carried};
}

bool ParameterMirror::receive(std::uint32_t port, float value) {
    const std::int32_t parameter = lv2ports::parameterOfPort(port);
    if (parameter == lv2ports::kNoParameter) return false;
    // Applying the echo of a normalized tempo write would recompute that tempo from beats already
    // rounded to tenths.
    if (value == portValues[port]) return true;
    // Stored as received, not held: after 1.5 arrives for feedback, a write of 1 still differs and
    // goes out.
    portValues[port] = value;
    keep(parameter, value);
    return true;
}

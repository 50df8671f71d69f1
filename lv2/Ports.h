// The LV2 plug-in's ports, shared by the plug-in, its UI and the generator of
// its description: the audio, the song's time, the sync switch, then one
// control port per parameter that a program stores (the table's order). The
// knob and its selection are the editor's own state and 57 does nothing, so
// they have no port; nor does the tempo on a 0..1 scale (50), which is the BPM
// port's tempo again and would give a host two ports for one setting.
#pragma once

#include <cstdint>

#include "parameters/Parameters.h"

namespace lv2ports {

constexpr std::uint32_t kInput = 0;
constexpr std::uint32_t kOutputLeft = 1;
constexpr std::uint32_t kOutputRight = 2;
constexpr std::uint32_t kTimeEvents = 3;  // atom sequence, time:Position from the host (optional)
constexpr std::uint32_t kSync = 4;        // 1: follow the song's tempo when the host sends one
constexpr std::uint32_t kFirstParameterPort = 5;

constexpr bool hasPort(std::int32_t parameter) {
    return isParameter(parameter) && describeParameter(parameter).has(kStoredInPrograms);
}

constexpr std::uint32_t countParameterPorts() {
    std::uint32_t count = 0;
    for (std::int32_t i = 0; i < kParameterCount; ++i)
        if (hasPort(i)) ++count;
    return count;
}

constexpr std::uint32_t kParameterPortCount = countParameterPorts();
constexpr std::uint32_t kPortCount = kFirstParameterPort + kParameterPortCount;
constexpr std::uint32_t kNoPort = 0xffffffffu;
constexpr std::int32_t kNoParameter = -1;

// The port of a parameter, or kNoPort.
constexpr std::uint32_t portOfParameter(std::int32_t parameter) {
    if (!hasPort(parameter)) return kNoPort;
    std::uint32_t port = kFirstParameterPort;
    for (std::int32_t i = 0; i < parameter; ++i)
        if (hasPort(i)) ++port;
    return port;
}

// The parameter of a control port, or kNoParameter.
constexpr std::int32_t parameterOfPort(std::uint32_t port) {
    if (port < kFirstParameterPort || port >= kPortCount) return kNoParameter;
    std::uint32_t next = kFirstParameterPort;
    for (std::int32_t i = 0; i < kParameterCount; ++i) {
        if (!hasPort(i)) continue;
        if (next == port) return i;
        ++next;
    }
    return kNoParameter;
}

static_assert(kParameterPortCount == 54, "steps, volumes, pans and the six settings 51..56");
static_assert(parameterOfPort(portOfParameter(kParamStepLength)) == kParamStepLength);
static_assert(portOfParameter(kParamValue) == kNoPort && portOfParameter(kParamTempoNorm) == kNoPort);

}  // namespace lv2ports

// Identities of the bundle.
inline constexpr const char* kLv2PluginUri = "urn:pulsetrail:step-echo";
inline constexpr const char* kLv2UiUri = "urn:pulsetrail:step-echo:ui";
inline constexpr const char* kLv2BundleName = "pulsetrail.lv2";
inline constexpr const char* kLv2PluginBinary = "pulsetrail_lv2.so";
inline constexpr const char* kLv2UiBinary = "pulsetrail_lv2_ui.so";

#include "lv2/StepEchoPlugin.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "engine/SampleRate.h"
#include "parameters/Parameters.h"

namespace {

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A song tempo worth following: a positive finite number. The effect clamps
// it to the BPM setting's range and rounds it as it rounds that setting.
bool isTempo(double value) { return std::isfinite(value) && value > 0.0; }

// The parameter of each control port, in port order.
struct PortParameters {
    std::int32_t parameter[lv2ports::kParameterPortCount];
    constexpr PortParameters() : parameter{} {
        for (std::uint32_t i = 0; i < lv2ports::kParameterPortCount; ++i)
            parameter[i] = lv2ports::parameterOfPort(lv2ports::kFirstParameterPort + i);
    }
    constexpr std::int32_t operator[](std::uint32_t i) const { return parameter[i]; }
};
constexpr PortParameters kParameterOfPort;

constexpr std::uint32_t kTempoPort = lv2ports::portOfParameter(kParamTempo) - lv2ports::kFirstParameterPort;

const LV2_URID_Map* findUridMap(const LV2_Feature* const* features) {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* feature = features; *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*>((*feature)->data);
    return nullptr;
}

}  // namespace

StepEchoPlugin* StepEchoPlugin::create(double sampleRate, const LV2_Feature* const* features) {
    // A rate the engine cannot follow leaves the host without an instance
    // rather than with an engine that keeps no time.
    if (!usableSampleRate(static_cast<float>(sampleRate))) return nullptr;
    constructionFailed = 0;
    StepEchoPlugin* plugin = allocateObject<StepEchoPlugin>(static_cast<float>(sampleRate), findUridMap(features));
    const bool failed = plugin == nullptr || constructionFailed != 0 || !plugin->isComplete();
    constructionFailed = 0;
    if (!failed) return plugin;
    destroy(plugin);
    return nullptr;
}

void StepEchoPlugin::destroy(StepEchoPlugin* plugin) { releaseObject(plugin); }

StepEchoPlugin::StepEchoPlugin(float sampleRate, const LV2_URID_Map* map) : echo(sampleRate) {
    echo.setSampleRate(sampleRate);
    if (map == nullptr || map->map == nullptr) return;
    const auto mapped = [map](const char* uri) { return map->map(map->handle, uri); };
    uris.atomObject = mapped(LV2_ATOM__Object);
    uris.atomBlank = mapped(LV2_ATOM__Blank);
    uris.atomFloat = mapped(LV2_ATOM__Float);
    uris.atomDouble = mapped(LV2_ATOM__Double);
    uris.atomInt = mapped(LV2_ATOM__Int);
    uris.atomLong = mapped(LV2_ATOM__Long);
    uris.timePosition = mapped(LV2_TIME__Position);
    uris.timeBeatsPerMinute = mapped(LV2_TIME__beatsPerMinute);
    canReadEvents = uris.timePosition != 0 && uris.timeBeatsPerMinute != 0;
}

void StepEchoPlugin::connectPort(std::uint32_t port, void* data) {
    switch (port) {
        case lv2ports::kInput:
            input = static_cast<const float*>(data);
            return;
        case lv2ports::kOutputLeft:
            outputLeft = static_cast<float*>(data);
            return;
        case lv2ports::kOutputRight:
            outputRight = static_cast<float*>(data);
            return;
        case lv2ports::kTimeEvents:
            timeEvents = static_cast<const LV2_Atom_Sequence*>(data);
            return;
        case lv2ports::kSync:
            sync = static_cast<const float*>(data);
            return;
        default:
            if (port >= lv2ports::kFirstParameterPort && port < lv2ports::kPortCount)
                controls[port - lv2ports::kFirstParameterPort] = static_cast<const float*>(data);
            return;
    }
}

void StepEchoPlugin::activate() {
    echo.suspend();
    echo.resume();
}

void StepEchoPlugin::deactivate() { echo.suspend(); }

void StepEchoPlugin::run(std::uint32_t frames) {
    readTimeEvents();
    applyControlPorts();
    // The effect counts frames in a signed 32-bit number; no host hands over
    // blocks that long, but one that did is processed in parts.
    constexpr std::uint32_t kLongest = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    std::uint32_t done = 0;
    do {
        const std::uint32_t part = frames - done < kLongest ? frames - done : kLongest;
        echo.processReplacing(input != nullptr ? input + done : nullptr,
                              outputLeft != nullptr ? outputLeft + done : nullptr,
                              outputRight != nullptr ? outputRight + done : nullptr, static_cast<std::int32_t>(part));
        done += part;
    } while (done < frames);
}

// The last position in the block wins: the tempo holds for the whole block,
// as a parameter does, since the detector and the taps work in whole blocks.
void StepEchoPlugin::readTimeEvents() {
    if (!canReadEvents || timeEvents == nullptr) return;
    if (timeEvents->atom.size < sizeof(LV2_Atom_Sequence_Body)) return;
    LV2_ATOM_SEQUENCE_FOREACH(timeEvents, event) {
        const LV2_Atom& body = event->body;
        if (body.type != uris.atomObject && body.type != uris.atomBlank) continue;
        if (body.size < sizeof(LV2_Atom_Object_Body)) continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&body);
        if (object->body.otype == uris.timePosition) readPosition(object);
    }
}

// A position without a tempo (a host whose transport keeps no bars and beats)
// leaves the song without one: the BPM port rules until a tempo comes again.
void StepEchoPlugin::readPosition(const LV2_Atom_Object* position) {
    double tempo = 0.0;
    LV2_ATOM_OBJECT_FOREACH(position, property) {
        if (property->key != uris.timeBeatsPerMinute) continue;
        const LV2_Atom& value = property->value;
        const void* number = LV2_ATOM_BODY_CONST(&value);
        if (value.type == uris.atomFloat && value.size >= sizeof(float))
            tempo = *static_cast<const float*>(number);
        else if (value.type == uris.atomDouble && value.size >= sizeof(double))
            tempo = *static_cast<const double*>(number);
        else if (value.type == uris.atomInt && value.size >= sizeof(std::int32_t))
            tempo = *static_cast<const std::int32_t*>(number);
        else if (value.type == uris.atomLong && value.size >= sizeof(std::int64_t))
            tempo = static_cast<double>(*static_cast<const std::int64_t*>(number));
    }
    hostTempo = isTempo(tempo) ? static_cast<float>(tempo) : 0.0f;
}

void StepEchoPlugin::applyControlPorts() {
    // Sync is a toggle: on above 0, as hosts treat toggles (not a number is
    // off; the quiet test first, since an ordered comparison would raise invalid).
    const float syncValue = sync != nullptr ? *sync : 1.0f;
    const bool following = syncValue == syncValue && syncValue > 0.0f && hostTempo > 0.0f;
    for (std::uint32_t i = 0; i < lv2ports::kParameterPortCount; ++i) {
        if (controls[i] == nullptr) continue;
        const float value = i == kTempoPort && following ? hostTempo : *controls[i];
        const std::uint32_t bits = bitsOf(value);
        if (handedOver[i] && bits == lastBits[i]) continue;
        lastBits[i] = bits;
        handedOver[i] = true;
        ++handedOverCount;
        echo.writeParameter(kParameterOfPort[i], value);
    }
}

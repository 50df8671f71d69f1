#include "host/StepDelay.h"

#include "base/BlockEvents.h"
#include "editor/EditorBase.h"
#include "effect/EffectIdentity.h"
#include "parameters/Parameters.h"

namespace {
constexpr std::size_t kParameterTextBytes = kParameterTextPlaces + 1;
}  // namespace

StepDelay::StepDelay(HostCallback hostCallback)
    : EffectBase(hostCallback, kProgramCount, kParameterCount), echo(sampleRate), vuLevel(0.0f) {
    // The effect sets `constructionFailed` for what it could not obtain.
    if (!echo.isComplete()) return;
    echo.setListener(this);
    record.numInputs = 1;
    record.numOutputs = 2;
    announceMono(0);
    // Hosts that call only processReplacing (and refuse a plug-in without this
    // bit) need it; hosts that rely on the accumulating process do without.
    announceReplacing(kAnnounceReplacing ? 1 : 0);
}

// The effect's engine goes first (with the members); the base destroys the
// editor last.
StepDelay::~StepDelay() = default;

void StepDelay::writeParameter(std::int32_t index, float value) { echo.writeParameter(index, value); }

float StepDelay::readParameter(std::int32_t index) { return echo.readParameter(index); }

std::int32_t StepDelay::currentProgramIndex() { return echo.currentProgramIndex(); }

void StepDelay::selectProgram(std::int32_t index) { echo.selectProgram(index); }

void StepDelay::renameProgram(char* text) { echo.renameProgram(text); }

void StepDelay::copyProgramName(char* text) { echo.copyProgramName(text); }

void StepDelay::processBlock(float** inputs, float** outputs, std::int32_t frames) {
    if (outputs == nullptr) return;
    echo.processAccumulating(inputs != nullptr ? inputs[0] : nullptr, outputs[0], outputs[1], frames);
}

// The echo alone: what the accumulating block adds to outputs of silence.
void StepDelay::processBlockReplacing(float** inputs, float** outputs, std::int32_t frames) {
    if (outputs == nullptr) return;
    echo.processReplacing(inputs != nullptr ? inputs[0] : nullptr, outputs[0], outputs[1], frames);
}

void StepDelay::copyParameterUnit(std::int32_t index, char* text) {
    copyCutText(isParameter(index) ? describeParameter(index).unit : "", text, kParameterTextBytes);
}

void StepDelay::copyParameterText(std::int32_t index, char* text) {
    writeParameterText(
        index, readParameter(index), [this](std::int32_t other) { return readParameter(other); }, text,
        kParameterTextBytes);
}

void StepDelay::copyParameterTitle(std::int32_t index, char* text) {
    copyCutText(isParameter(index) ? describeParameter(index).shortName : "", text, kParameterTextBytes);
}

VstIntPtr StepDelay::handleRequest(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* pointer,
                                   float option) {
    char* text = static_cast<char*>(pointer);
    switch (opcode) {
        case effCanBeAutomated:
            return isParameter(index) && describeParameter(index).has(kAutomatable) ? 1 : 0;
        // A host that passes no buffer gets nothing written and hears 0.
        case effGetEffectName:
            if (text == nullptr) return 0;
            copyCutText(kEffectName, text, kEffectNameBytes);
            return 1;
        case effGetVendorString:
            if (text == nullptr) return 0;
            copyCutText(kEffectVendor, text, kVendorStringBytes);
            return 1;
        case effGetProductString:
            if (text == nullptr) return 0;
            copyCutText(kEffectProduct, text, kProductStringBytes);
            return 1;
        // Our own hosts' way to the engine's report of its onsets and taps
        // (base/BlockEvents.h), in every build; the request's other keys are
        // the base's.
        case kPrivateRequest:
            if (index != kBlockEventsKey) return EffectBase::handleRequest(opcode, index, value, pointer, option);
            if (value != kBlockEventsVersion) return 0;
            return reinterpret_cast<VstIntPtr>(echo.reportBlockEvents());
        default:
            return EffectBase::handleRequest(opcode, index, value, pointer, option);
    }
}

float StepDelay::takeVuLevel() { return vuLevel.exchange(0.0f, std::memory_order_relaxed); }

// A rate the engine cannot follow is not taken: the last usable one stays, and
// is what the host reads back.
void StepDelay::changeSampleRate(float rate) {
    echo.setSampleRate(rate);
    sampleRate = echo.sampleRate();
}

void StepDelay::onSuspend() { echo.suspend(); }

void StepDelay::onResume() { echo.resume(); }

void StepDelay::parameterWritten(std::int32_t) {
    if (editor != nullptr) editor->requestUpdate();
}

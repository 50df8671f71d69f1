#include "effect/StepDelay.h"

#include <cmath>
#include <cstring>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "editor/EditorBase.h"
#include "effect/EchoTiming.h"
#include "effect/Program.h"
#include "engine/PatternState.h"
#include "engine/SampleRate.h"
#include "engine/TapScheduler.h"
#include "parameters/Parameters.h"

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// Truncation toward zero, held at the ends of the integer range; not a number
// selects nothing (0). The top is the largest integer a float holds exactly
// below 2^31: the selection reads back as a float, and readers convert that
// float to an integer again, which 2^31 (the float nearest 2147483647) is not.
std::int32_t truncateToIndex(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return 2147483520;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

}  // namespace

StepDelay::StepDelay(HostCallback hostCallback)
    : EffectBase(hostCallback, kProgramCount, kParameterCount),
      programs(nullptr),
      vuLevel(0.0f),
      patternState(nullptr),
      tapScheduler(nullptr) {
    patternState = allocateObject<PatternState>(sampleRate);
    if (patternState == nullptr || constructionFailed) {
        constructionFailed = 1;
        return;
    }
    tapScheduler = allocateObject<TapScheduler>(patternState, sampleRate);
    if (tapScheduler == nullptr || constructionFailed) {
        constructionFailed = 1;
        return;
    }
    programs = allocateArray<Program>(static_cast<std::size_t>(programCount));
    if (programs == nullptr || constructionFailed) {
        constructionFailed = 1;
        return;
    }
    StepDelay::selectProgram(0);
    record.numInputs = 1;
    record.numOutputs = 2;
    announceMono(0);
    // Hosts that call only processReplacing (and refuse a plug-in without this
    // bit) need it; hosts that rely on the accumulating process do without.
    announceReplacing(kAnnounceReplacing ? 1 : 0);
    StepDelay::onSuspend();
}

// The engine goes first, then the programs and the pattern; the base destroys
// the editor last.
StepDelay::~StepDelay() {
    releaseObject(tapScheduler);
    releaseArray(programs);
    releaseObject(patternState);
}

void StepDelay::writeParameter(std::int32_t index, float value) {
    if (programs == nullptr || patternState == nullptr || tapScheduler == nullptr) return;
    Program& p = programs[currentProgram.load(relaxed)];
    PatternState& pattern = *patternState;

    if (isStepOn(index)) {
        p.stepValues[index].store(value, relaxed);
        pattern.setStepOn(index, value);
    } else if (isStepVolume(index)) {
        const int step = stepOfCell(index);
        p.stepVolumes[step].store(value, relaxed);
        pattern.setStepVolume(step, value);
    } else if (isStepPan(index)) {
        const int step = stepOfCell(index);
        p.stepPans[step].store(value, relaxed);
        pattern.setStepPan(step, value);
    } else {
        switch (index) {
            case kParamValue:
                // Not forwarded to the selection. Hosts restore a project by
                // writing every parameter they read, in their own order: a
                // forwarded 48 would land on whatever a fresh instance has
                // selected (step 1's volume) before 49 arrives. The knob writes
                // the selected parameter itself and tells the host that index,
                // so automation replays onto the parameter that was turned.
                break;
            case kParamSelection:
                pattern.setSelection(truncateToIndex(value));
                break;
            case kParamTempoNorm: {
                const EchoTiming before = echoTimingOf(pattern);
                pattern.setTempoNormalized(value);
                repeatEchoEveryStep();
                p.tempo.store(pattern.tempoBpm(), relaxed);
                if (echoTimingOf(pattern) != before) onSuspend();
                break;
            }
            case kParamSampleTime:
                p.sampleTime.store(value, relaxed);
                pattern.setSampleTime(value);
                break;
            case kParamFeedback:
                p.feedback.store(value, relaxed);
                pattern.setFeedback(value);
                // The echo gets the clamped value, the one the parameter reads
                // back: a raw 1.5 (or NaN) would make the echo grow without bound.
                tapScheduler->setFeedback(pattern.feedback());
                break;
            case kParamSensitivity:
                p.sensitivity.store(value, relaxed);
                pattern.setSensitivity(value);
                // Likewise the detector: a raw negative or NaN sensitivity would
                // fire on silence or never, while the parameter reads 0.
                tapScheduler->setSensitivity(pattern.sensitivity());
                break;
            case kParamTempo:
                p.tempo.store(value, relaxed);
                pattern.setTempoBpm(value);
                repeatEchoEveryStep();
                break;
            case kParamShuffle:
                p.shuffle.store(value, relaxed);
                pattern.setShuffle(value);
                break;
            case kParamStepLength: {
                const EchoTiming before = echoTimingOf(pattern);
                p.stepLength.store(value, relaxed);
                pattern.setStepLength(value);
                repeatEchoEveryStep();
                if (echoTimingOf(pattern) != before) onSuspend();
                break;
            }
            default:
                break;
        }
    }
    if (editor != nullptr) editor->requestUpdate();
}

float StepDelay::readParameter(std::int32_t index) {
    if (patternState == nullptr) return 0.0f;
    const PatternState& pattern = *patternState;
    if (isStepOn(index)) return pattern.stepOn(index);
    if (isStepVolume(index)) return pattern.stepVolume(stepOfCell(index));
    if (isStepPan(index)) return pattern.stepPan(stepOfCell(index));
    switch (index) {
        case kParamValue: {
            const std::int32_t selection = truncateToIndex(pattern.selection());
            return knobEdits(selection) ? readParameter(selection) : 0.0f;
        }
        case kParamSelection:
            return pattern.selection();
        case kParamTempoNorm:
            return pattern.tempoNormalized();
        case kParamSampleTime:
            return pattern.sampleTime();
        case kParamFeedback:
            return pattern.feedback();
        case kParamSensitivity:
            return pattern.sensitivity();
        case kParamTempo:
            return pattern.tempoBpm();
        case kParamShuffle:
            return pattern.shuffle();
        case kParamStepLength:
            return pattern.stepLength();
        default:
            return 0.0f;
    }
}

void StepDelay::selectProgram(std::int32_t index) {
    if (programs == nullptr || index < 0 || index >= programCount) return;
    currentProgram.store(index, relaxed);
    const Program& p = programs[index];
    for (std::int32_t i = 0; i < kStepCount; ++i) writeParameter(kParamStepOn + i, p.stepValues[i].load(relaxed));
    for (std::int32_t i = 0; i < kStepCount; ++i)
        writeParameter(kParamStepVolume + 2 * i, p.stepVolumes[i].load(relaxed));
    for (std::int32_t i = 0; i < kStepCount; ++i) writeParameter(kParamStepPan + 2 * i, p.stepPans[i].load(relaxed));
    writeParameter(kParamSelection, 16.0f);
    writeParameter(kParamStepLength, p.stepLength.load(relaxed));
    // A program change starts the echo afresh, also when the program's
    // timing is the one playing (and the write above cleared nothing).
    onSuspend();
    writeParameter(kParamTempo, p.tempo.load(relaxed));
    writeParameter(kParamSampleTime, p.sampleTime.load(relaxed));
    writeParameter(kParamFeedback, p.feedback.load(relaxed));
    writeParameter(kParamSensitivity, p.sensitivity.load(relaxed));
    writeParameter(kParamShuffle, p.shuffle.load(relaxed));
}

// Names longer than the field's 23 bytes are cut to 23 or fewer, never
// inside a UTF-8 character.
void StepDelay::renameProgram(char* text) {
    if (programs == nullptr || text == nullptr) return;
    programs[currentProgram.load(relaxed)].name.store(text);
}

void StepDelay::copyProgramName(char* text) {
    if (text == nullptr) return;
    if (programs == nullptr) {
        text[0] = '\0';
        return;
    }
    programs[currentProgram.load(relaxed)].name.copyTo(text);
}

void StepDelay::processBlock(float** inputs, float** outputs, std::int32_t frames) {
    runBlock(inputs, outputs, frames, false);
}

// The echo alone: what the accumulating block adds to outputs of silence.
void StepDelay::processBlockReplacing(float** inputs, float** outputs, std::int32_t frames) {
    runBlock(inputs, outputs, frames, true);
}

void StepDelay::runBlock(float** inputs, float** outputs, std::int32_t frames, bool replacing) {
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) return;
    const bool running = tapScheduler != nullptr && inputs != nullptr && inputs[0] != nullptr;
    // beginBlock reads the whole input (detection and capture) and writes no
    // output, so the outputs are cleared after it: an input that is also an
    // output buffer is read before it is overwritten, without a copy.
    if (running) tapScheduler->beginBlock(inputs[0], outputs[0], outputs[1], frames);
    if (replacing && frames > 0) {
        const std::size_t count = static_cast<std::size_t>(frames);
        std::memset(outputs[0], 0, count * sizeof(float));
        std::memset(outputs[1], 0, count * sizeof(float));
    }
    if (running) tapScheduler->renderAndFinish();
}

// The echo repeats once per step length, in whole samples.
void StepDelay::repeatEchoEveryStep() {
    tapScheduler->setDelayDistance(static_cast<float>(patternState->stepLengthSamples()));
}

float StepDelay::takeVuLevel() { return vuLevel.exchange(0.0f, relaxed); }

void StepDelay::onSuspend() {
    if (tapScheduler != nullptr) tapScheduler->clearEcho();
}

// A rate the engine cannot follow is not taken: the last usable one stays, and
// is what the host reads back.
void StepDelay::changeSampleRate(float rate) {
    if (usableSampleRate(rate)) sampleRate = rate;
}

// Hosts announce the rate while the effect is suspended, or before its first
// resume; the engine follows it here, off the audio path. Should its new
// buffers not be had, it goes on at the rate it has and tries again at the
// next resume.
void StepDelay::onResume() {
    if (tapScheduler != nullptr && patternState->sampleRate() != sampleRate) tapScheduler->changeSampleRate(sampleRate);
}

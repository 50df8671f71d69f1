#include "effect/EchoEffect.h"

#include <cstring>
#include <new>

#include "base/Allocation.h"
#include "base/ModuleState.h"
#include "effect/EchoTiming.h"
#include "effect/PresetFile.h"
#include "effect/PresetRestore.h"
#include "effect/Program.h"
#include "engine/PatternState.h"
#include "base/SampleRate.h"
#include "engine/TapScheduler.h"
#include "parameters/Parameters.h"
#include "parameters/ValueLimits.h"

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// The program's field of a write, the value kept as it comes. Parameter 50
// stores the tempo it results in (see writeParameter); 48, 49 and 57 store nothing.
void storeInProgram(Program& p, std::int32_t index, float value) {
    if (isStepOn(index)) {
        p.stepValues[index].store(value, relaxed);
    } else if (isStepVolume(index)) {
        p.stepVolumes[stepOfCell(index)].store(value, relaxed);
    } else if (isStepPan(index)) {
        p.stepPans[stepOfCell(index)].store(value, relaxed);
    } else {
        switch (index) {
            case kParamSampleTime:
                p.sampleTime.store(value, relaxed);
                break;
            case kParamFeedback:
                p.feedback.store(value, relaxed);
                break;
            case kParamSensitivity:
                p.sensitivity.store(value, relaxed);
                break;
            case kParamTempo:
                p.tempo.store(value, relaxed);
                break;
            case kParamShuffle:
                p.shuffle.store(value, relaxed);
                break;
            case kParamStepLength:
                p.stepLength.store(value, relaxed);
                break;
            default:
                break;
        }
    }
}

// The pattern's part of a write; the pattern clamps.
void setInPattern(PatternState& pattern, std::int32_t index, float value) {
    if (isStepOn(index)) {
        pattern.setStepOn(index, value);
    } else if (isStepVolume(index)) {
        pattern.setStepVolume(stepOfCell(index), value);
    } else if (isStepPan(index)) {
        pattern.setStepPan(stepOfCell(index), value);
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
                pattern.setSelection(selectionIndexOf(value));
                break;
            case kParamTempoNorm:
                pattern.setTempoNormalized(value);
                break;
            case kParamSampleTime:
                pattern.setSampleTime(value);
                break;
            case kParamFeedback:
                pattern.setFeedback(value);
                break;
            case kParamSensitivity:
                pattern.setSensitivity(value);
                break;
            case kParamTempo:
                pattern.setTempoBpm(value);
                break;
            case kParamShuffle:
                pattern.setShuffle(value);
                break;
            case kParamStepLength:
                pattern.setStepLength(value);
                break;
            default:
                break;
        }
    }
}

float readFromPattern(const PatternState& pattern, std::int32_t index) {
    if (isStepOn(index)) return pattern.stepOn(index);
    if (isStepVolume(index)) return pattern.stepVolume(stepOfCell(index));
    if (isStepPan(index)) return pattern.stepPan(stepOfCell(index));
    switch (index) {
        case kParamValue: {
            const std::int32_t selection = selectionIndexOf(pattern.selection());
            return knobEdits(selection) ? readFromPattern(pattern, selection) : 0.0f;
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

// The writes that replay a program, in order. The selection goes to the first
// step's volume, whatever the program held; the step length comes before the
// tempo, so that the echo ends with the length for the new tempo. `restart()`
// comes where a program change starts the echo afresh.
template <class Write, class Restart>
void replayProgram(const Program& p, Write&& write, Restart&& restart) {
    for (std::int32_t i = 0; i < kStepCount; ++i) write(kParamStepOn + i, p.stepValues[i].load(relaxed));
    for (std::int32_t i = 0; i < kStepCount; ++i) write(kParamStepVolume + 2 * i, p.stepVolumes[i].load(relaxed));
    for (std::int32_t i = 0; i < kStepCount; ++i) write(kParamStepPan + 2 * i, p.stepPans[i].load(relaxed));
    write(kParamSelection, static_cast<float>(kParamStepVolume));
    write(kParamStepLength, p.stepLength.load(relaxed));
    restart();
    write(kParamTempo, p.tempo.load(relaxed));
    write(kParamSampleTime, p.sampleTime.load(relaxed));
    write(kParamFeedback, p.feedback.load(relaxed));
    write(kParamSensitivity, p.sensitivity.load(relaxed));
    write(kParamShuffle, p.shuffle.load(relaxed));
}

}  // namespace

EchoEffect::EchoEffect(float sampleRate) : announcedRate(sampleRate) {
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
    programs = allocateArray<Program>(static_cast<std::size_t>(kProgramCount));
    if (programs == nullptr || constructionFailed) {
        constructionFailed = 1;
        return;
    }
    complete = true;
    selectProgram(0);
    suspend();
}

// The engine goes first, then the programs and the pattern.
EchoEffect::~EchoEffect() {
    releaseObject(tapScheduler);
    releaseArray(programs);
    releaseObject(patternState);
}

void EchoEffect::writeParameter(std::int32_t index, float value) {
    if (!complete) return;
    Program& p = programs[currentProgram.load(relaxed)];
    PatternState& pattern = *patternState;
    // A write of the tempo or the step length that leaves the echo's timing
    // as it was (hosts re-send what they read) clears nothing.
    const bool timing = index == kParamTempoNorm || index == kParamStepLength;
    const EchoTiming before = timing ? echoTimingOf(pattern) : EchoTiming{};
    storeInProgram(p, index, value);
    setInPattern(pattern, index, value);
    switch (index) {
        case kParamTempoNorm:
            repeatEchoEveryStep();
            p.tempo.store(pattern.tempoBpm(), relaxed);
            if (echoTimingOf(pattern) != before) suspend();
            break;
        case kParamFeedback:
            // The echo gets the clamped value, the one the parameter reads
            // back: a raw 1.5 (or NaN) would make the echo grow without bound.
            tapScheduler->setFeedback(pattern.feedback());
            break;
        case kParamSensitivity:
            // Likewise the detector: a raw negative or NaN sensitivity would
            // fire on silence or never, while the parameter reads 0.
            tapScheduler->setSensitivity(pattern.sensitivity());
            break;
        case kParamTempo:
            repeatEchoEveryStep();
            break;
        case kParamStepLength:
            repeatEchoEveryStep();
            if (echoTimingOf(pattern) != before) suspend();
            break;
        default:
            break;
    }
    if (listener != nullptr) listener->parameterWritten(index);
}

float EchoEffect::readParameter(std::int32_t index) {
    if (patternState == nullptr) return 0.0f;
    return readFromPattern(*patternState, index);
}

void EchoEffect::writeParameterAndTellHost(std::int32_t index, float value) {
    writeParameter(index, value);
    if (listener != nullptr) listener->parameterEdited(index, value);
}

void EchoEffect::selectProgram(std::int32_t index) {
    if (!complete || index < 0 || index >= kProgramCount) return;
    currentProgram.store(index, relaxed);
    // A program change starts the echo afresh, also when the program's timing
    // is the one playing (and the write of its step length cleared nothing).
    replayProgram(
        programs[index], [this](std::int32_t parameter, float value) { writeParameter(parameter, value); },
        [this] { suspend(); });
}

// Names longer than the field's 23 bytes are cut to 23 or fewer, never inside
// a UTF-8 character.
void EchoEffect::renameProgram(const char* text) {
    if (!complete || text == nullptr) return;
    programs[currentProgram.load(relaxed)].name.store(text);
}

void EchoEffect::copyProgramName(char* text) const {
    if (text == nullptr) return;
    if (!complete) {
        text[0] = '\0';
        return;
    }
    programs[currentProgram.load(relaxed)].name.copyTo(text);
}

void EchoEffect::processAccumulating(const float* input, float* left, float* right, std::int32_t frames) {
    runBlock(input, left, right, frames, false);
}

// The echo alone: what the accumulating block adds to outputs of silence.
void EchoEffect::processReplacing(const float* input, float* left, float* right, std::int32_t frames) {
    runBlock(input, left, right, frames, true);
}

void EchoEffect::runBlock(const float* input, float* left, float* right, std::int32_t frames, bool replacing) {
    if (left == nullptr || right == nullptr) return;
    const bool running = tapScheduler != nullptr && input != nullptr;
    // beginBlock reads the whole input (detection and capture) and writes no
    // output, so the outputs are cleared after it: an input that is also an
    // output buffer is read before it is overwritten, without a copy.
    if (running) tapScheduler->beginBlock(input, left, right, frames);
    if (replacing && frames > 0) {
        const std::size_t count = static_cast<std::size_t>(frames);
        std::memset(left, 0, count * sizeof(float));
        std::memset(right, 0, count * sizeof(float));
    }
    if (running) tapScheduler->renderAndFinish();
}

const PtBlockEvents* EchoEffect::reportBlockEvents() {
    return complete ? tapScheduler->reportBlockEvents() : nullptr;
}

// The echo repeats once per step length, in whole samples.
void EchoEffect::repeatEchoEveryStep() {
    tapScheduler->setDelayDistance(static_cast<float>(patternState->stepLengthSamples()));
}

void EchoEffect::suspend() {
    if (tapScheduler != nullptr) tapScheduler->clearEcho();
}

void EchoEffect::setSampleRate(float rate) {
    if (usableSampleRate(rate)) announcedRate.store(rate, relaxed);
}

// Hosts announce the rate while the effect is suspended, or before its first
// resume; the engine follows it here, off the audio path. Should its new
// buffers not be had, it goes on at the rate it has and tries again at the
// next resume.
void EchoEffect::resume() {
    const float rate = announcedRate.load(relaxed);
    if (tapScheduler != nullptr && patternState->sampleRate() != rate) tapScheduler->changeSampleRate(rate);
}

// The current program as the engine holds it now; any other as selecting it
// would give it, replayed into a pattern of its own so that the engine and
// the echo are left alone.
void EchoEffect::captureProgram(std::int32_t index, std::vector<float>& values) {
    values.resize(static_cast<std::size_t>(kParameterCount));
    if (index == currentProgram.load(relaxed)) {
        for (std::int32_t i = 0; i < kParameterCount; ++i) values[static_cast<std::size_t>(i)] = readParameter(i);
        return;
    }
    PatternState replayed(patternState->sampleRate());
    replayProgram(
        programs[index], [&replayed](std::int32_t parameter, float value) { setInPattern(replayed, parameter, value); },
        [] {});
    for (std::int32_t i = 0; i < kParameterCount; ++i)
        values[static_cast<std::size_t>(i)] = readFromPattern(replayed, i);
}

std::vector<std::uint8_t> EchoEffect::saveState() {
    if (!complete) return {};
    try {
        std::vector<preset::Program> bank(static_cast<std::size_t>(kProgramCount));
        for (std::int32_t i = 0; i < kProgramCount; ++i) {
            preset::Program& program = bank[static_cast<std::size_t>(i)];
            char name[kProgramNameBytes];
            programs[i].name.copyTo(name);
            program.name = name;
            captureProgram(i, program.values);
        }
        return preset::bankFile(bank, currentProgram.load(relaxed));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool EchoEffect::restoreState(const std::uint8_t* bytes, std::size_t size, std::string* why) {
    try {
        preset::ParseResult result = preset::parsePresetFile(bytes, size);
        if (!result.ok) {
            if (why != nullptr) *why = result.error;
            return false;
        }
        if (!complete) {
            if (why != nullptr) *why = "the effect is not complete";
            return false;
        }
        const preset::Contents& contents = result.contents;
        preset::restoreContents(*this, contents, contents.currentProgram);
        return true;
    } catch (const std::bad_alloc&) {
        if (why != nullptr) why->clear();
        return false;
    }
}

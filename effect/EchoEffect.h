// The tempo-driven step echo as every front end drives it: the eight programs,
// the parameters, the engine, processing, suspend and resume, the sample rate,
// and the whole state as the bytes of a bank file. It knows no host interface:
// a front end (the VST record in host/, ...) forwards its host's calls here and
// hears of changes through its EffectListener.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/EffectListener.h"
#include "effect/ParameterAccess.h"
#include "parameters/ProgramNameText.h"

struct Program;
struct PtBlockEvents;
class PatternState;
class TapScheduler;

class EchoEffect final : public ParameterAccess {
public:
    // Builds the engine for `sampleRate` and the eight programs, replays
    // program 0 and clears the echo. Memory that cannot be obtained sets
    // `constructionFailed` and leaves the effect incomplete (see isComplete).
    explicit EchoEffect(float sampleRate);
    ~EchoEffect();
    EchoEffect(const EchoEffect&) = delete;
    EchoEffect& operator=(const EchoEffect&) = delete;

    // Whether construction obtained everything. An incomplete effect answers 0
    // for every parameter, ignores writes and program changes and processes
    // nothing.
    bool isComplete() const { return complete; }
    // Told of every write from now on; null tells no one.
    void setListener(EffectListener* newListener) { listener = newListener; }

    // Parameters. A write stores the value in the current program as it comes,
    // hands it to the engine (which clamps) and tells the listener; a read
    // answers the engine's value.
    float readParameter(std::int32_t index) override;
    void writeParameter(std::int32_t index, float value) override;
    // A write the user made: written, then the listener hears `parameterEdited`.
    void writeParameterAndTellHost(std::int32_t index, float value) override;

    // Programs. Selecting replays the program into the engine (which clears the
    // echo); an index outside 0..7 changes nothing.
    std::int32_t currentProgramIndex() const { return currentProgram.load(std::memory_order_relaxed); }
    void selectProgram(std::int32_t index);
    // The current program's name: cut to the field's 23 bytes (never inside a
    // UTF-8 character); the copy writes at most `kProgramNameBytes` bytes of
    // `text`, the name and its terminator.
    void renameProgram(const char* text);
    void copyProgramName(char* text) const;
    static constexpr std::size_t kProgramNameBytes = kProgramNameSize;

    // One block of `frames` samples from `input` into `left` and `right`:
    // accumulating adds the echo to what the outputs hold, replacing writes the
    // echo alone. `input` may be one of the outputs. Missing outputs change
    // nothing; a missing input processes nothing (replacing still clears).
    void processAccumulating(const float* input, float* left, float* right, std::int32_t frames);
    void processReplacing(const float* input, float* left, float* right, std::int32_t frames);

    // Suspend clears the echo and the capture; resume takes up processing, at
    // the rate last announced.
    void suspend();
    void resume();
    // The rate the front end's host announces, which the engine follows at the
    // next resume; a rate it cannot follow (base/SampleRate.h) is not taken,
    // and the last usable one stays.
    void setSampleRate(float rate);
    float sampleRate() const { return announcedRate.load(std::memory_order_relaxed); }

    // The whole state as a bank file (every program's values as they read
    // after selecting it, the current one as it is now, and the current
    // program's index); empty when memory runs out. Not for the audio thread.
    std::vector<std::uint8_t> saveState();
    // Restores a bank file (all eight programs, then the program it names as
    // current, or 0) or a program file (into the current program). A file that
    // is not one of this effect's is refused, changing nothing; `why` (if
    // given) then says what was found. Not for the audio thread.
    bool restoreState(const std::uint8_t* bytes, std::size_t size, std::string* why = nullptr);

    // The report of each block's onset and booked taps for a host of ours
    // (base/BlockEvents.h), written from the next block on; null from an
    // incomplete effect.
    const PtBlockEvents* reportBlockEvents();

    // What the scheduler holds, for the tests of the audio path.
    const TapScheduler* tapSchedulerForTesting() const { return tapScheduler; }

private:
    void runBlock(const float* input, float* left, float* right, std::int32_t frames, bool replacing);
    void repeatEchoEveryStep();
    void captureProgram(std::int32_t index, std::vector<float>& values);

    Program* programs = nullptr;
    PatternState* patternState = nullptr;
    TapScheduler* tapScheduler = nullptr;
    // Read by parameter writes on any thread, changed by program changes.
    std::atomic<std::int32_t> currentProgram{0};
    std::atomic<float> announcedRate;
    EffectListener* listener = nullptr;
    bool complete = false;
};

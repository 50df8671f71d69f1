// A host that turns a string of bytes into a sequence of calls on an instance
// of the effect built through the entry, and checks after every call what a
// host must be able to rely on: parameters that read back finite values within
// their ranges, finite output, text written only where the interface allows,
// and nothing left behind once the instance is closed.
//
// The fuzz target feeds it libFuzzer's inputs; the reliability tests replay the
// saved inputs through it with the ordinary compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/AEffect.h"

namespace hostfuzz {

// Reads the input; once it is used up every read answers zero, so any input
// is a valid sequence of calls.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : next(data), left(size) {}

    bool empty() const { return left == 0; }
    // The next byte without taking it; zero once the input is used up.
    std::uint8_t peek() const { return left == 0 ? 0 : *next; }
    std::uint8_t byte();
    std::uint16_t word();
    std::uint32_t longWord();
    // lowest..highest inclusive.
    std::int32_t inRange(std::int32_t lowest, std::int32_t highest);
    // Any float: the awkward values (not a number, infinities, subnormal,
    // huge, negative, the edges of the parameter ranges), raw bit patterns and
    // ordinary normalized values.
    float anyFloat();
    // Any pointer-wide integer the dispatcher's `value` may carry.
    VstIntPtr anyValue();

private:
    const std::uint8_t* next;
    std::size_t left;
};

// What an input is made into. Each fuzz target takes one kind; the saved
// inputs of each live in fuzz/corpus/<target>/.
enum class SessionKind {
    // Everything on one fresh instance: host calls, audio, the editor and
    // instances coming and going (fuzz_pulsetrail_host).
    mixed,
    // Host calls without audio and without the editor's face: parameters,
    // programs, names, the dispatcher, rates, block sizes and constructions
    // (fuzz_host_calls). The instance is reused: everything such a call can
    // change is put back through the interface after the input, and an
    // instance whose editor was opened is replaced by a fresh one.
    hostCalls,
    // Short blocks of audio under many settings on a fresh instance, whose
    // echo and onset state only a new instance has in its first state
    // (fuzz_processing).
    processing,
    // Presses, drags, idles and paints on one open editor that stays open from
    // input to input; its parameters and programs are put back after each
    // input and the about panel is dismissed (fuzz_editor).
    editor,
};

struct SessionLimits {
    // Samples processed per input at the most (about 6 s of audio, time for
    // the taps of an onset at 120 BPM), so that one input stays quick.
    std::int64_t sampleBudget = 1 << 18;
    // Mixes the editor's whole face into the digest at the end of the input
    // (slow; for the tests that compare a reused instance with a fresh one).
    bool digestFace = false;
};

struct SessionResult {
    // Empty when every check held, otherwise the first failure.
    std::string failure;
    // A digest of every answer the effect gave during the input: equal for a
    // fresh and for a reused instance when the reuse is honest.
    std::uint64_t digest = 0;
};

// One input, start to end. Answers an empty string when every check held,
// otherwise the first failure, and stops at it (the instance is still closed,
// or put back for the next input when it is reused).
std::string runSession(const std::uint8_t* data, std::size_t size, const SessionLimits& limits = {},
                       SessionKind kind = SessionKind::mixed);
SessionResult runSessionWithDigest(const std::uint8_t* data, std::size_t size, SessionKind kind,
                                   const SessionLimits& limits = {});

// Closes the instances kept for reuse, so that the next input of each kind
// starts on a fresh one; afterwards nothing of them is left in the window layer.
void closeReusedInstances();

}  // namespace hostfuzz

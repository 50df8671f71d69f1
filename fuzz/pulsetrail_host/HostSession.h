// A host that turns a string of bytes into a sequence of calls on one instance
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

struct SessionLimits {
    // Samples processed per input at the most (about 6 s of audio, time for
    // the taps of an onset at 120 BPM), so that one input stays quick.
    std::int64_t sampleBudget = 1 << 18;
};

// One input, start to end. Answers an empty string when every check held,
// otherwise the first failure, and stops at it (the instance is still closed).
std::string runSession(const std::uint8_t* data, std::size_t size, const SessionLimits& limits = {});

}  // namespace hostfuzz

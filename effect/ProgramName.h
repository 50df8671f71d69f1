// One program's name, which hosts rename and read on threads of their own:
// a read always answers one whole name, never half of one and half of
// another. Nothing waits on a lock: a read tries again while a rename is
// under way, and a rename waits for one under way on another thread (each
// is three stores).
#pragma once

#include <atomic>
#include <cstdint>

#include "parameters/ProgramNameText.h"

class ProgramName {
public:
    explicit ProgramName(const char* text);
    ProgramName(const ProgramName&) = delete;
    ProgramName& operator=(const ProgramName&) = delete;

    // Keeps the zero-terminated `text`, cut as keptNameLength says.
    void store(const char* text);
    // Writes the name and its terminator into `text` (kProgramNameSize bytes at most).
    void copyTo(char* text) const;

private:
    static constexpr std::size_t kWords = kProgramNameSize / sizeof(std::uint32_t);
    static_assert(kWords * sizeof(std::uint32_t) == kProgramNameSize);

    // Words a 32-bit processor stores whole, too. Odd while a rename writes
    // them; each rename adds 2.
    std::atomic<std::uint32_t> version{0};
    std::atomic<std::uint32_t> words[kWords] = {};
};

#include "effect/ProgramName.h"

#include <cstring>

namespace {

inline void waitAMoment() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

ProgramName::ProgramName(const char* text) { store(text); }

// The odd version is taken before the first word is written, and each word
// is a release store: a read that sees a new word sees the version move.
void ProgramName::store(const char* text) {
    char bytes[kProgramNameSize] = {};
    std::memcpy(bytes, text, keptNameLength(text));
    std::uint32_t packed[kWords];
    std::memcpy(packed, bytes, sizeof packed);

    std::uint32_t even = version.load(std::memory_order_relaxed);
    for (;;) {
        if ((even & 1u) == 0 &&
            version.compare_exchange_weak(even, even + 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        waitAMoment();
        even = version.load(std::memory_order_relaxed);
    }
    for (std::size_t i = 0; i < kWords; ++i) words[i].store(packed[i], std::memory_order_release);
    version.store(even + 2, std::memory_order_release);
}

// The words are acquire loads, so that the version's second reading comes after them.
void ProgramName::copyTo(char* text) const {
    std::uint32_t packed[kWords];
    for (;;) {
        const std::uint32_t before = version.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            for (std::size_t i = 0; i < kWords; ++i) packed[i] = words[i].load(std::memory_order_acquire);
            if (version.load(std::memory_order_relaxed) == before) break;
        }
        waitAMoment();
    }
    std::memcpy(text, packed, sizeof packed);
    text[kProgramNameSize - 1] = '\0';
}

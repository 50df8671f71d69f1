// A program's name as hosts exchange it: at most 23 bytes and a terminator.
// Hosts and preset files hand over UTF-8 as often as a single-byte code page,
// so a name that must be cut is cut before a UTF-8 character it would split;
// bytes that form no such character are kept as they are.
#pragma once

#include <cstddef>

constexpr std::size_t kProgramNameSize = 24;  // with the terminator
constexpr std::size_t kLongestProgramName = kProgramNameSize - 1;

// The number of bytes of the zero-terminated `text` that a name keeps: all of
// them up to `limit`, else `limit` less the start of a character the cut would split.
constexpr std::size_t keptNameLength(const char* text, std::size_t limit = kLongestProgramName) {
    std::size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    const auto byte = [text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // Nothing cut, or the first byte cut off begins a character of its own.
    if (length < limit || (byte(length) & 0xC0u) != 0x80u) return length;
    // Back over the continuation bytes before the cut to the byte that leads them.
    for (std::size_t back = 1; back <= 3 && back <= length; ++back) {
        const unsigned char lead = byte(length - back);
        if ((lead & 0xC0u) == 0x80u) continue;
        const std::size_t size = lead >= 0xC2u && lead <= 0xDFu   ? 2
                                 : lead >= 0xE0u && lead <= 0xEFu ? 3
                                 : lead >= 0xF0u && lead <= 0xF4u ? 4
                                                                  : 1;
        return size > back ? length - back : length;
    }
    return length;
}

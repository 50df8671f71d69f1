// Program files (.fxp) and bank files (.fxb) as hosts save a parameter-based
// plug-in's programs: big-endian words, a 28-byte name, the parameter values
// as getParameter answers them. Pure functions over bytes; nothing here touches
// an effect or a file. The tool writes and reads them, and the effect saves and
// restores its whole state as a bank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/RecordVersion.h"
#include "parameters/Parameters.h"

namespace preset {

constexpr std::int32_t kPluginId = 0x4E6F4566;  // 'NoEf'
// The plug-in version a host writes into the files it saves: the record's.
constexpr std::int32_t kPluginVersion = kRecordVersion;
constexpr std::size_t kNameBytes = 28;
// Four words, the id, the plug-in version, the count and the name.
constexpr std::size_t kProgramHeaderBytes = 7 * 4 + kNameBytes;
constexpr std::size_t kProgramFileBytes = kProgramHeaderBytes + 4 * kParameterCount;  // 288
// Seven words and 128 reserved bytes, then the programs.
constexpr std::size_t kBankHeaderBytes = 7 * 4 + 128;
constexpr std::size_t kBankFileBytes = kBankHeaderBytes + kProgramCount * kProgramFileBytes;

struct Program {
    std::string name;           // at most 28 bytes, no zero byte
    std::vector<float> values;  // kParameterCount values, in index order
};

struct Contents {
    bool bank = false;
    std::vector<Program> programs;  // one for a program file, kProgramCount for a bank
    // The program a bank of format version 2 names as current (0..7); -1 for
    // a program file, a version 1 bank, or a version 2 bank naming none of the eight.
    std::int32_t currentProgram = -1;
};

struct ParseResult {
    bool ok = false;
    Contents contents;
    std::string error;  // one line, when !ok
};

// Reads a program or a bank file of this plug-in. Anything else (another
// plug-in's id, opaque chunk files, wrong counts or sizes, a short, long or
// damaged file) is refused with a line that says what was found.
ParseResult parsePresetFile(const std::uint8_t* bytes, std::size_t size);

// `program.values` must hold kParameterCount values; a longer name is cut at 28 bytes.
std::vector<std::uint8_t> programFile(const Program& program);
// `programs` must hold kProgramCount programs. Without a current program
// (-1) the bank is of format version 1, as hosts of the interface's first
// version write it; with one (0..7), of version 2, which keeps it in the
// first of the reserved words.
std::vector<std::uint8_t> bankFile(const std::vector<Program>& programs, std::int32_t currentProgram = -1);

// "NoEf", with any unprintable byte as '?'.
std::string fourCharacterCode(std::int32_t code);

}  // namespace preset

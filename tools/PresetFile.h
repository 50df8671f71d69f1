// Program files (.fxp) and bank files (.fxb) as hosts save a parameter-based
// plug-in's programs: big-endian words, a 28-byte name, the parameter values
// as getParameter answers them. Pure functions over bytes; nothing here touches
// a plug-in or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/RecordVersion.h"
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
// `programs` must hold kProgramCount programs.
std::vector<std::uint8_t> bankFile(const std::vector<Program>& programs);

// "NoEf", with any unprintable byte as '?'.
std::string fourCharacterCode(std::int32_t code);

}  // namespace preset

/*
 * Turns programs and banks into preset-file bytes and back. Reading goes through parsePresetFile,
 * which looks at the kind word, checks the header and length, and hands each 288-byte program to
 * parseProgram; a bank is a header followed by eight such programs, each with its own full header.
 * Length checks come before the reads they protect, because the byte reader has no bounds checks
 * of its own. Writing mirrors this: bankFile appends the output of programFile eight times. The
 * functions share no state, and a refusal travels back as a ParseResult with its text rather than
 * as an exception.
 */
#include "effect/PresetFile.h"

#include <cmath>
#include <cstring>

namespace preset {

namespace {

constexpr std::int32_t kChunkMagic = 0x43636E4B;     // 'CcnK'
constexpr std::int32_t kProgramMagic = 0x4678436B;   // 'FxCk'
constexpr std::int32_t kBankMagic = 0x4678426B;      // 'FxBk'
constexpr std::int32_t kOpaqueProgram = 0x46504368;  // 'FPCh'
constexpr std::int32_t kOpaqueBank = 0x46424368;     // 'FBCh'
constexpr std::int32_t kFormatVersion = 1;
// The bank format that keeps the current program, in the first reserved word.
constexpr std::int32_t kCurrentProgramVersion = 2;
// Byte offset just past the seven header words. Programs start at byte 156 in both bank versions,
// so the version changes only how this word is read.
constexpr std::size_t kCurrentProgramAt = 28;

// Collects a file front to back; field order in the file is simply the order of the calls.
class ByteWriter {
public:
    void word(std::int32_t value) {
        auto bits = static_cast<std::uint32_t>(value);
        // Highest byte first, whatever the processor's own order: 280 (0x118) becomes 00 00 01 18.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    void number(float value) {
        std::uint32_t bits = 0;
        // The float's bit pattern is copied, not converted, so a value returns bit for bit: 1.0 is
        // stored as 3F 80 00 00.
        std::memcpy(&bits, &value, sizeof bits);
        word(static_cast<std::int32_t>(bits));
    }
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    // Fills exactly `width` bytes, so later fields keep their offsets. A name that takes the full
    // width is stored without a terminator.
    void text(const std::string& name, std::size_t width) {
        std::size_t length = name.size() < width ? name.size() : width;
        bytes.insert(bytes.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
        zeros(width - length);
    }
    void append(const std::vector<std::uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    std::vector<std::uint8_t> bytes;
};

// Reads fields at byte offsets in memory it does not own. No offset is checked against `size`, so
// the caller must first make sure the bytes are there.
class ByteReader {
public:
    ByteReader(const std::uint8_t* start, std::size_t length) : data(start), size(length) {}
    std::int32_t word(std::size_t at) const {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) bits = (bits << 8) | data[at + i];
        return static_cast<std::int32_t>(bits);
    }
    float number(std::size_t at) const {
        auto bits = static_cast<std::uint32_t>(word(at));
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string text(std::size_t at, std::size_t width) const {
        // Stops at the first zero byte or at `width`, so a field filled to its end without a
        // terminator is read whole and not beyond.
        std::size_t length = 0;
        while (length < width && data[at + length] != 0) ++length;
        return std::string(reinterpret_cast<const char*>(data + at), length);
    }
    const std::uint8_t* data;
    std::size_t size;
};

ParseResult refused(const std::string& text) {
    ParseResult result;
    result.error = text;
    return result;
}

// Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) of "'" + std::string&&.
std::string quoted(std::int32_t code) {
    std::string text(1, '\'');
    text += fourCharacterCode(code);
    text += '\'';
    return text;
}

// The fields every chunk shares after its kind: format version, plug-in id.
std::string headerFault(const ByteReader& in, std::size_t at, const char* what) {
    // Needs 20 readable bytes from `at`, since the id occupies bytes 16 to 19.
    if (in.word(at) != kChunkMagic)
        return std::string(what) + " does not start with 'CcnK' (found " + quoted(in.word(at)) + ")";
    std::int32_t version = in.word(at + 12);
    // Both versions pass for programs as well as banks; only a bank's reading depends on which one
    // it is.
    if (version != kFormatVersion && version != kCurrentProgramVersion)
        return std::string(what) + " has format version " + std::to_string(version) + " (known: 1 and 2)";
    std::int32_t id = in.word(at + 16);
    if (id != kPluginId)
        return std::string(what) + " is for the plug-in with id " + quoted(id) + ", not Pulsetrail's 'NoEf'";
    return "";
}

// The program at `at`, which the caller has checked is kProgramFileBytes long.
ParseResult parseProgram(const ByteReader& in, std::size_t at, const char* what) {
    std::string fault = headerFault(in, at, what);
    if (!fault.empty()) return refused(fault);
    std::int32_t kind = in.word(at + 8);
    if (kind != kProgramMagic)
        return refused(std::string(what) + " is of kind " + quoted(kind) + ", not a program ('FxCk')");
    // The size word leaves out the first two words, the magic and itself: 288 - 8 = 280.
    if (in.word(at + 4) != static_cast<std::int32_t>(kProgramFileBytes - 8))
        return refused(std::string(what) + " gives its size as " + std::to_string(in.word(at + 4)) + " bytes, not " +
                       std::to_string(kProgramFileBytes - 8));
    std::int32_t count = in.word(at + 24);
    if (count != kParameterCount)
        return refused(std::string(what) + " has " + std::to_string(count) + " parameters, not " +
                       std::to_string(kParameterCount));
    ParseResult result;
    Program program;
    program.name = in.text(at + 28, kNameBytes);
    for (std::int32_t i = 0; i < kParameterCount; ++i) {
        float value = in.number(at + kProgramHeaderBytes + 4 * static_cast<std::size_t>(i));
        // Refuses infinities as well as NaN. Ranges are not checked here: a finite value outside
        // its parameter's range is passed on as stored.
        if (!std::isfinite(value))
            return refused(std::string(what) + " is damaged: parameter " + std::to_string(i) + " is not a number");
        program.values.push_back(value);
    }
    result.ok = true;
    result.contents.programs.push_back(std::move(program));
    return result;
}

std::string sizeFault(std::size_t size, std::size_t wanted, const char* what) {
    return std::string(what) + " is " + std::to_string(size) + " bytes, not " + std::to_string(wanted) +
           (size < wanted ? " (cut short)" : " (extra bytes at the end)");
}

}  // namespace

std::string fourCharacterCode(std::int32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Bytes of 128 and up fail the test below whether char is signed (negative) or unsigned
        // (above 126). For example, 0x4E6F0041 gives "No?A".
        char c = static_cast<char>((static_cast<std::uint32_t>(code) >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

ParseResult parsePresetFile(const std::uint8_t* bytes, std::size_t size) {
    // Twelve bytes cover the magic, the size word and the kind, which is all that is read before
    // the next length check.
    if (bytes == nullptr || size < 12)
        return refused("too short for a preset file (" + std::to_string(size) + " bytes)");
    ByteReader in(bytes, size);
    if (in.word(0) != kChunkMagic)
        return refused("not a preset file: it starts with " + quoted(in.word(0)) + ", not 'CcnK'");
    std::int32_t kind = in.word(8);
    // Opaque chunks take the same branch so that their version and id are checked first: another
    // plug-in's chunk is reported by its id, not by its format.
    if (kind == kProgramMagic || kind == kOpaqueProgram) {
        if (size < 20) return refused(sizeFault(size, kProgramFileBytes, "the program file"));
        if (std::string fault = headerFault(in, 0, "the program file"); !fault.empty()) return refused(fault);
        // The count is compared before the length to give the more useful message: a 57-parameter
        // file of 284 bytes is reported for its count, not as cut short.
        if (kind == kProgramMagic && size >= 28 && in.word(24) != kParameterCount)
            return refused("the program file has " + std::to_string(in.word(24)) + " parameters, not " +
                           std::to_string(kParameterCount));
        if (kind == kProgramMagic && size != kProgramFileBytes)
            return refused(sizeFault(size, kProgramFileBytes, "the program file"));
        if (kind == kOpaqueProgram)
            return refused(
                "the program file holds an opaque chunk; Pulsetrail's programs are parameter lists ('FxCk')");
        return parseProgram(in, 0, "the program file");
    }
    if (kind == kBankMagic || kind == kOpaqueBank) {
        if (size < 20) return refused(sizeFault(size, kBankFileBytes, "the bank file"));
        if (std::string fault = headerFault(in, 0, "the bank file"); !fault.empty()) return refused(fault);
        if (kind == kOpaqueBank)
            return refused("the bank file holds an opaque chunk; Pulsetrail's banks are lists of programs ('FxBk')");
        if (size < 28) return refused(sizeFault(size, kBankFileBytes, "the bank file"));
        std::int32_t count = in.word(24);
        if (count != kProgramCount)
            return refused("the bank file has " + std::to_string(count) + " programs, not " +
                           std::to_string(kProgramCount));
        // From here on every offset used lies inside the file: program 7 starts at 156 + 7 * 288 =
        // 2172 and ends at 2460, the bank's full size.
        if (size != kBankFileBytes) return refused(sizeFault(size, kBankFileBytes, "the bank file"));
        if (in.word(4) != static_cast<std::int32_t>(kBankFileBytes - 8))
            return refused("the bank file gives its size as " + std::to_string(in.word(4)) + " bytes, not " +
                           std::to_string(kBankFileBytes - 8));
        ParseResult result;
        result.ok = true;
        result.contents.bank = true;
        if (in.word(12) == kCurrentProgramVersion) {
            std::int32_t current = in.word(kCurrentProgramAt);
            // A number outside 0..7 does not refuse the bank; currentProgram just keeps its -1.
            if (current >= 0 && current < kProgramCount) result.contents.currentProgram = current;
        }
        for (std::int32_t i = 0; i < kProgramCount; ++i) {
            std::string what = "the bank's program " + std::to_string(i);
            ParseResult one =
                parseProgram(in, kBankHeaderBytes + static_cast<std::size_t>(i) * kProgramFileBytes, what.c_str());
            // One bad program refuses the whole bank. The programs gathered so far are dropped
            // with `result`, so the caller gets no partial bank.
            if (!one.ok) return one;
            result.contents.programs.push_back(std::move(one.contents.programs.front()));
        }
        return result;
    }
    return refused("not a program or bank file: its kind is " + quoted(kind) + ", not 'FxCk' or 'FxBk'");
}

std::vector<std::uint8_t> programFile(const Program& program) {
    ByteWriter out;
    out.word(kChunkMagic);
    out.word(static_cast<std::int32_t>(kProgramFileBytes - 8));
    out.word(kProgramMagic);
    out.word(kFormatVersion);
    out.word(kPluginId);
    out.word(kPluginVersion);
    out.word(kParameterCount);
    out.text(program.name, kNameBytes);
    // `at` throws std::out_of_range when values are missing; values beyond the 58th are ignored.
    for (std::int32_t i = 0; i < kParameterCount; ++i) out.number(program.values.at(static_cast<std::size_t>(i)));
    return out.bytes;
}

std::vector<std::uint8_t> bankFile(const std::vector<Program>& programs, std::int32_t currentProgram) {
    // Any index outside 0..7, not only -1, gives a version 1 bank.
    const bool keepsCurrent = currentProgram >= 0 && currentProgram < kProgramCount;
    ByteWriter out;
    out.word(kChunkMagic);
    out.word(static_cast<std::int32_t>(kBankFileBytes - 8));
    out.word(kBankMagic);
    out.word(keepsCurrent ? kCurrentProgramVersion : kFormatVersion);
    out.word(kPluginId);
    out.word(kPluginVersion);
    out.word(kProgramCount);
    if (keepsCurrent) out.word(currentProgram);
    // The current program's word takes four of the 128 reserved bytes, so the header stays 156
    // bytes long either way.
    out.zeros(keepsCurrent ? 124 : 128);
    for (std::int32_t i = 0; i < kProgramCount; ++i) out.append(programFile(programs.at(static_cast<std::size_t>(i))));
    return out.bytes;
}

}  // namespace preset

// The program and bank file layout, byte for byte, and the files the reader
// takes or refuses: written here with a plain byte writer, as other hosts'
// files would come.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effect/PresetFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes exactly four characters and no terminator, so the text must hold at least four; a shorter
// one would be read past its end.
void put(Bytes& bytes, const char* fourCharacters) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(fourCharacters[i]));
}
// Writes the most significant byte first whatever order the machine uses: 280, which is 0x118,
// goes out as 00 00 01 18.
void put(Bytes& bytes, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}
// Copies the bit pattern instead of converting the number, so no value is rounded: 0.25f becomes
// the word 0x3E800000 and goes out as 3E 80 00 00.
void putFloat(Bytes& bytes, float value) {
    std::uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    put(bytes, word);
}
// The inverse of the word writer. Each byte is widened before its shift, so a high byte of 0x80 or
// more does not run into the sign bit of an int. Nothing checks the bounds, which is why the tests
// assert the file's size before they read fields.
std::uint32_t wordAt(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}
// Goes through an unsigned byte first, since a plain char may be signed and a negative one would
// fill the higher bytes with ones.
std::uint32_t code(const char* text) {
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint8_t(text[3]);
}

// A program file as a host writes one, with the fields open to change.
struct HostProgram {
    const char* kind = "FxCk";
    const char* id = "NoEf";
    std::uint32_t version = 1;
    // Sets both the count field and how many floats follow. With 57 the file still agrees with
    // itself (284 bytes, size field 276), so the count is what the reader has to object to.
    std::uint32_t parameters = kParameterCount;
    // Added to the correct size field alone; the bytes written stay the same. An adjustment of 4
    // makes a 288-byte file claim 284 instead of 280.
    std::int32_t sizeAdjust = 0;
    std::string name = "Host saved";
    float fill = 0.25f;

    Bytes bytes() const {
        Bytes out;
        put(out, "CcnK");
        // The size leaves out the first eight bytes, the magic and the size itself. With 58
        // parameters it is 20 + 28 + 232 = 280 in a file of 288 bytes.
        put(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(20 + 28 + 4 * parameters) + sizeAdjust));
        put(out, kind);
        put(out, version);
        put(out, id);
        put(out, 1u);
        put(out, parameters);
        // A short name is filled up with zeros and a longer one is cut at 28. A name of exactly 28
        // bytes leaves no room for a terminating zero.
        for (std::size_t i = 0; i < 28; ++i) out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
        // Parameter 54 differs from the rest, so values read from the wrong position show up.
        for (std::uint32_t i = 0; i < parameters; ++i) putFloat(out, i == 54 ? 120.0f : fill);
        return out;
    }
};

// The count is passed apart from the programs, so the field could disagree with what follows. The
// id goes into the bank's own header; the programs inside keep theirs.
Bytes hostBank(const std::vector<Bytes>& programs, std::uint32_t count, const char* id = "NoEf") {
    Bytes out;
    put(out, "CcnK");
    // Again without the first eight bytes: eight programs of 288 give 20 + 128 + 2304 = 2452 in a
    // file of 2460 bytes.
    std::uint32_t size = 20 + 128;
    for (const Bytes& p : programs) size += static_cast<std::uint32_t>(p.size());
    put(out, size);
    put(out, "FxBk");
    put(out, 1u);
    put(out, id);
    put(out, 1u);
    put(out, count);
    out.insert(out.end(), 128, 0);
    for (const Bytes& p : programs) out.insert(out.end(), p.begin(), p.end());
    return out;
}

preset::ParseResult parse(const Bytes& bytes) { return preset::parsePresetFile(bytes.data(), bytes.size()); }

// Each value differs from its neighbours by 0.01, so a swapped or shifted parameter cannot pass
// for the right one.
preset::Program sample(const std::string& name, float base) {
    preset::Program program;
    program.name = name;
    for (int i = 0; i < kParameterCount; ++i) program.values.push_back(base + 0.01f * static_cast<float>(i));
    return program;
}

TEST(PresetFile, ProgramFileHasTheHostsLayoutFieldByField) {
    preset::Program program = sample("Dotted ping-pong", 0.125f);
    Bytes bytes = preset::programFile(program);
    ASSERT_EQ(bytes.size(), 288u);
    EXPECT_EQ(wordAt(bytes, 0), code("CcnK"));
    EXPECT_EQ(wordAt(bytes, 4), 280u);
    EXPECT_EQ(wordAt(bytes, 8), code("FxCk"));
    EXPECT_EQ(wordAt(bytes, 12), 1u);
    EXPECT_EQ(wordAt(bytes, 16), code("NoEf"));
    EXPECT_EQ(wordAt(bytes, 20), 1u);
    EXPECT_EQ(wordAt(bytes, 24), static_cast<std::uint32_t>(kParameterCount));
    // Reads up to the first zero, which works because this name has 16 characters. One of 28 would
    // run on into the parameter values.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[28])), "Dotted ping-pong");
    for (std::size_t i = 28 + program.name.size(); i < 56; ++i) EXPECT_EQ(bytes[i], 0) << i;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kParameterCount); ++i) {
        // Compares bit patterns, so the byte order and the exact float are checked together.
        std::uint32_t expected = 0;
        std::memcpy(&expected, &program.values[i], 4);
        EXPECT_EQ(wordAt(bytes, 56 + 4 * i), expected) << "parameter " << i;
    }
    // The same bytes a host's writer makes.
    HostProgram host;
    host.name = "Host saved";
    preset::ParseResult read = parse(host.bytes());
    ASSERT_TRUE(read.ok) << read.error;
    // Reading and writing back must reproduce the file to the byte, which ties the writer under
    // test to the independent one above.
    EXPECT_EQ(preset::programFile(read.contents.programs[0]), host.bytes());
}

TEST(PresetFile, BankFileHoldsEightProgramFilesAfterItsHeader) {
    std::vector<preset::Program> programs;
    for (int i = 0; i < 8; ++i) programs.push_back(sample("Program " + std::to_string(i), 0.05f * i));
    Bytes bytes = preset::bankFile(programs);
    ASSERT_EQ(bytes.size(), 156u + 8u * 288u);
    EXPECT_EQ(wordAt(bytes, 0), code("CcnK"));
    EXPECT_EQ(wordAt(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(wordAt(bytes, 8), code("FxBk"));
    EXPECT_EQ(wordAt(bytes, 12), 1u);
    EXPECT_EQ(wordAt(bytes, 16), code("NoEf"));
    EXPECT_EQ(wordAt(bytes, 20), 1u);
    EXPECT_EQ(wordAt(bytes, 24), 8u);
    for (std::size_t i = 28; i < 156; ++i) EXPECT_EQ(bytes[i], 0) << i;
    for (std::size_t i = 0; i < 8; ++i) {
        // Each program sits in the bank as a complete file with its own header, at 156 + 288 * i;
        // the last one starts at byte 2172.
        Bytes one = preset::programFile(programs[i]);
        EXPECT_TRUE(std::equal(one.begin(), one.end(), bytes.begin() + static_cast<std::ptrdiff_t>(156 + 288 * i)))
            << "program " << i;
    }
    preset::ParseResult read = parse(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_TRUE(read.contents.bank);
    ASSERT_EQ(read.contents.programs.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(read.contents.programs[i].name, programs[i].name);
        EXPECT_EQ(read.contents.programs[i].values, programs[i].values);
    }
}

TEST(PresetFile, HostFilesAreTakenOrRefusedWithWhatWasFound) {
    HostProgram good;
    Bytes goodProgram = good.bytes();
    // Starts each case from a fresh good program, so the change made is the only thing that sets
    // the file apart.
    auto with = [](auto change) {
        HostProgram p;
        change(p);
        return p.bytes();
    };
    Bytes nan = goodProgram;
    const std::uint8_t quietNan[] = {0x7F, 0xC0, 0x00, 0x00};
    // Overwrites parameter 7, at byte 84, with a NaN, most significant byte first as in the file.
    std::memcpy(&nan[56 + 4 * 7], quietNan, 4);
    // Only the kind changes and the parameter layout stays, so the refusal has to come from the
    // kind.
    Bytes chunk = with([](HostProgram& p) { p.kind = "FPCh"; });
    Bytes otherInBank = with([](HostProgram& p) { p.id = "Xy12"; });
    std::vector<Bytes> eight(8, goodProgram);
    std::vector<Bytes> damagedEight = eight;
    // The bank's header still carries the right id. The message counts programs from 0, so this
    // one is reported as program 5.
    damagedEight[5] = otherInBank;
    Bytes longName = with([](HostProgram& p) { p.name = std::string(28, 'n'); });
    // The error is a fragment the message must contain, not the whole text. Among the entries, the
    // bank of seven is consistent in size and count, so it is refused for holding seven.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;  // nullptr: taken
    } cases[] = {
        {"a host's program", goodProgram, nullptr},
        {"format version 2", with([](HostProgram& p) { p.version = 2; }), nullptr},
        {"a name of all 28 bytes", longName, nullptr},
        {"a host's bank", hostBank(eight, 8), nullptr},
        {"another plug-in's program", with([](HostProgram& p) { p.id = "Abcd"; }), "id 'Abcd'"},
        {"another plug-in's bank", hostBank(eight, 8, "Zz9!"), "id 'Zz9!'"},
        {"a bank with one foreign program", hostBank(damagedEight, 8), "program 5 is for the plug-in with id 'Xy12'"},
        {"an opaque program", chunk, "opaque chunk"},
        {"a wave file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "starts with 'RIFF'"},
        {"an unknown kind", with([](HostProgram& p) { p.kind = "Junk"; }), "kind is 'Junk'"},
        {"57 parameters", with([](HostProgram& p) { p.parameters = 57; }), "57 parameters"},
        {"a wrong size field", with([](HostProgram& p) { p.sizeAdjust = 4; }), "size as 284"},
        {"format version 3", with([](HostProgram& p) { p.version = 3; }), "format version 3"},
        {"a cut program", Bytes(goodProgram.begin(), goodProgram.end() - 1), "287 bytes, not 288 (cut short)"},
        {"a program with a byte more",
         [&] {
             // The size field still says 280, so only the length of the data gives the added byte
             // away.
             Bytes b = goodProgram;
             b.push_back(0);
             return b;
         }(),
         "extra bytes"},
        {"a damaged value", nan, "parameter 7 is not a number"},
        {"a bank of seven", hostBank(std::vector<Bytes>(7, goodProgram), 7), "7 programs, not 8"},
        {"a cut bank",
         [&] {
             // The cut falls inside the last program, while the header still promises all eight.
             Bytes b = hostBank(eight, 8);
             b.resize(b.size() - 100);
             return b;
         }(),
         "cut short"},
        {"nothing", Bytes{}, "too short"},
        {"eleven bytes", Bytes(11, 'C'), "too short"},
    };
    for (const Case& c : cases) {
        preset::ParseResult result = parse(c.bytes);
        if (c.error == nullptr) {
            EXPECT_TRUE(result.ok) << c.what << ": " << result.error;
            continue;
        }
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.what << ": " << result.error;
        // A refusal has to fit on one line.
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << c.what;
    }
    // All 28 characters must come back, although no zero ends them in the file.
    preset::ParseResult named = parse(longName);
    ASSERT_TRUE(named.ok);
    EXPECT_EQ(named.contents.programs[0].name, std::string(28, 'n'));
    preset::ParseResult host = parse(goodProgram);
    ASSERT_TRUE(host.ok);
    EXPECT_EQ(host.contents.programs[0].name, "Host saved");
    EXPECT_EQ(host.contents.programs[0].values[54], 120.0f);
    EXPECT_EQ(host.contents.programs[0].values[3], 0.25f);
}

TEST(PresetFile, EveryPrefixOfAGoodFileIsRefused) {
    std::vector<preset::Program> programs(8, sample("x", 0.1f));
    for (const Bytes& whole : {preset::programFile(programs[0]), preset::bankFile(programs)}) {
        // The whole buffer stays in place and only the length passed shrinks, from nothing up to
        // one byte short. For the bank this includes cuts exactly between two programs, such as
        // 156 + 288 = 444 bytes.
        for (std::size_t length = 0; length < whole.size(); ++length)
            EXPECT_FALSE(preset::parsePresetFile(whole.data(), length).ok) << length;
    }
}

}  // namespace

// Program and bank files through the built tool: what it saves restores every
// parameter, a preset renders as the settings it was saved from, and a bad
// file stops the command before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"
#include "effect/PresetFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Shared by the info, save and render runs, so their results can be compared. The last one goes by
// its index instead of a name, and the first test looks for its 55 at values[49].
const std::vector<std::string> kSettings{
    "--set", "tempo=97.3",       "--set", "steps=x..x..x...x.x...", "--set", "volume4=0.8",
    "--set", "pan7=L40",         "--set", "shuffle=0.31",           "--set", "feedback=0.45",
    "--set", "step-length=3/16", "--set", "sample-time=0.4",        "--set", "49=55"};

// Adds the plug-in path at the end, after whatever the test asks for. The tests of `presets` call
// runTool directly, as that command is run without a plug-in path.
ToolResult tool(std::vector<std::string> arguments) {
    arguments.push_back("--plugin");
    arguments.push_back(PULSETRAIL_PLUGIN_PATH);
    return runTool(arguments);
}

// Takes `head` by value, so the shared settings are appended to a copy and stay unchanged for the
// next call.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The parameter table of `pulsetrail info`, without the line above it.
std::string parameterRows(const std::string& info) {
    std::size_t at = info.find("  index");
    return at == std::string::npos ? "" : info.substr(at);
}

// Gives an empty vector when the file cannot be opened, so a caller sees that as a wrong size or a
// failed parse.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. Binary mode matters, as a newline translated on the way would
// change the size that the parser checks.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Two seconds of noise bursts, the same on each call because the generator starts from a fixed
// state and wraps as unsigned arithmetic does. A burst starts every 14000 samples, seven in all,
// and has faded to almost nothing by the next.
Sound hits() {
    Sound sound;
    sound.sampleRate = 44100;
    sound.channels = 1;
    unsigned state = 99;
    for (long i = 0; i < 2 * 44100; ++i) {
        state = state * 1664525u + 1013904223u;
        double envelope = std::exp(-static_cast<double>(i % 14000) / 700.0);
        // The upper 24 bits divided by 2^23 give 0 up to just under 2, and taking 1 away centres
        // that on zero. The peak therefore stays within 0.7.
        sound.samples.push_back(static_cast<float>(0.7 * envelope * ((state >> 8) / 8388608.0 - 1.0)));
    }
    return sound;
}

TEST(ToolPresets, SavedProgramsAndBanksRestoreEveryParameter) {
    ScratchFolder folder;
    // The reference: the same settings applied to program 2 with no file involved.
    ToolResult direct = tool(with({"info", "--program", "2"}, kSettings));
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    for (const char* name : {"kept.fxp", "kept.fxb"}) {
        std::string file = folder.file(name);
        ToolResult saved = tool(with({"preset", "save", file, "--program", "2", "--name", "Kept sound"}, kSettings));
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        bool bank = std::string(name).find(".fxb") != std::string::npos;
        Bytes bytes = readBytes(file);
        EXPECT_EQ(bytes.size(), bank ? preset::kBankFileBytes : preset::kProgramFileBytes);
        preset::ParseResult parsed = preset::parsePresetFile(bytes.data(), bytes.size());
        ASSERT_TRUE(parsed.ok) << parsed.error;
        // A bank keeps the program at its own number, while a program file holds a single one, at
        // index 0.
        const preset::Program& kept = parsed.contents.programs[bank ? 2 : 0];
        EXPECT_EQ(kept.name, "Kept sound");
        // Compared exactly, so the file must hold the float nearest to 97.3 and not a value
        // rounded for display.
        EXPECT_EQ(kept.values[54], 97.3f);
        EXPECT_EQ(kept.values[49], 55.0f);
        EXPECT_EQ(kept.values[48], kept.values[55]);

        ToolResult restored = tool({"info", "--preset", file, "--program", "2"});
        ASSERT_EQ(restored.exitCode, 0) << restored.err;
        // Just the table is compared, because the reference run was given no name and the text
        // above the table would differ.
        EXPECT_EQ(parameterRows(restored.out), parameterRows(direct.out)) << name;
        EXPECT_NE(restored.out.find("2  Kept sound  (selected)"), std::string::npos) << restored.out;

        // Saving what was restored gives the same file again.
        std::string again = folder.file(std::string("again-") + name);
        // No --name here, so the name has to come back from the file along with the values for the
        // bytes to match.
        ASSERT_EQ(tool({"preset", "save", again, "--preset", file, "--program", "2"}).exitCode, 0);
        EXPECT_EQ(readBytes(again), bytes) << name;
    }
}

// --name counts bytes, as the plug-in keeps them: 23 plain letters fit, and
// 12 accented ones (24 bytes) are refused with the count, the file not written.
TEST(ToolPresets, NameLimitIsInBytesAndSaysSo) {
    ScratchFolder folder;
    std::string accented;
    // Eleven two-byte characters make 22 bytes. One more plain letter gives 23 and is accepted;
    // one more accented letter gives 24 and is refused, though it is only the twelfth character.
    for (int i = 0; i < 11; ++i) accented += "\xC3\xA9";
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {{std::string(23, 'a'), true}, {accented + "a", true}, {accented + "\xC3\xA9", false},
                 {std::string(24, 'a'), false}};
    int index = 0;
    for (const auto& c : cases) {
        // A new file for each case, so that an earlier accepted save cannot leave a file where the
        // refused one must not create any.
        const std::string file = folder.file("named" + std::to_string(index++) + ".fxp");
        ToolResult saved = tool({"preset", "save", file, "--name", c.name});
        if (!c.accepted) {
            EXPECT_EQ(saved.exitCode, 2) << c.name;
            EXPECT_NE(saved.err.find("at most 23 bytes, this one has 24"), std::string::npos) << saved.err;
            EXPECT_FALSE(std::ifstream(file).good()) << c.name;
            continue;
        }
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        const Bytes bytes = readBytes(file);
        preset::ParseResult parsed = preset::parsePresetFile(bytes.data(), bytes.size());
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.contents.programs[0].name, c.name);
    }
}

// A file's name of up to 28 bytes reaches the plug-in cut to its 23, before
// the UTF-8 character that the cut would split.
TEST(ToolPresets, AFilesLongerNameIsCutBetweenUtf8Characters) {
    ScratchFolder folder;
    const std::string file = folder.file("named.fxp");
    ASSERT_EQ(tool({"preset", "save", file}).exitCode, 0);
    // The two temporaries live until the call returns, so the pointer stays valid while the parser
    // reads.
    preset::ParseResult parsed = preset::parsePresetFile(readBytes(file).data(), readBytes(file).size());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    preset::Program program = parsed.contents.programs[0];
    // 22 plain bytes, then 2, 1 and 2 make 27, more than --name accepts, which is why the name is
    // put in through the file. A cut at 23 would keep the first half of the é, so 22 bytes must
    // remain. The `t` is no hex digit and so ends the escape before it.
    program.name = "Dotted-eighths-wide-ok\xC3\xA9t\xC3\xA9";  // the é at bytes 22 and 23
    writeBytes(file, preset::programFile(program));
    ToolResult restored = tool({"info", "--preset", file});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    // The two spaces directly after `ok` show that no stray half of the character was kept.
    EXPECT_NE(restored.out.find("0  Dotted-eighths-wide-ok  (selected)"), std::string::npos) << restored.out;
}

TEST(ToolPresets, ABankSelectsTheProgramAskedForAfterLoadingAllEight) {
    ScratchFolder folder;
    std::string bank = folder.file("bank.fxb");
    ASSERT_EQ(tool({"preset", "save", bank, "--program", "5", "--set", "tempo=180", "--name", "Fast"}).exitCode, 0);
    // Reads and writes the same path, so the old bank has to be loaded before it is replaced;
    // program 5 must survive this second save.
    ASSERT_EQ(tool({"preset", "save", bank, "--preset", bank, "--program", "1", "--set", "tempo=60", "--name", "Slow"})
                  .exitCode,
              0);
    ToolResult five = tool({"info", "--preset", bank, "--program", "5"});
    // Without --program, the selection must end on program 0, with its default name and tempo, and
    // not on the last program loaded.
    ToolResult first = tool({"info", "--preset", bank});
    ASSERT_EQ(five.exitCode, 0) << five.err;
    EXPECT_NE(five.out.find("5  Fast  (selected)"), std::string::npos) << five.out;
    EXPECT_NE(five.out.find("1  Slow\n"), std::string::npos) << five.out;
    EXPECT_NE(five.out.find("180.0 BPM"), std::string::npos);
    EXPECT_NE(first.out.find("0  Pulsetrail Preset  (selected)"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("120.0 BPM"), std::string::npos);
    // A program file goes into the program chosen; settings come after it.
    std::string program = folder.file("fast.fxp");
    ASSERT_EQ(tool({"preset", "save", program, "--preset", bank, "--program", "5"}).exitCode, 0);
    // For a program file, --program names the place it goes to, not the one it came from: saved
    // from 5, it appears as 3. Name and tempo come from the file, the shuffle from --set.
    ToolResult into = tool({"info", "--program", "3", "--preset", program, "--set", "shuffle=0.5"});
    EXPECT_NE(into.out.find("3  Fast  (selected)"), std::string::npos) << into.out;
    EXPECT_NE(into.out.find("180.0 BPM"), std::string::npos);
    EXPECT_NE(into.out.find("Shuffle                  0.500000"), std::string::npos) << into.out;
}

TEST(ToolPresets, RenderingAPresetIsRenderingItsSettings) {
    ScratchFolder folder;
    writeSound(folder.file("hits.wav"), hits());
    std::string file = folder.file("sound.fxp");
    ASSERT_EQ(tool(with({"preset", "save", file}, kSettings)).exitCode, 0);
    ToolResult bySettings = tool(with({"render", folder.file("hits.wav"), folder.file("set.wav")}, kSettings));
    ToolResult byPreset = tool({"render", folder.file("hits.wav"), folder.file("preset.wav"), "--preset", file});
    ASSERT_EQ(bySettings.exitCode, 0) << bySettings.err;
    ASSERT_EQ(byPreset.exitCode, 0) << byPreset.err;
    Sound a = readSound(folder.file("set.wav"));
    Sound b = readSound(folder.file("preset.wav"));
    // The output runs on past the two seconds of input, which also rules out comparing two empty
    // sounds.
    EXPECT_GT(a.frames(), 2 * 44100);
    // Sample for sample with no tolerance, so a parameter that changed slightly in the file would
    // show.
    EXPECT_EQ(a.samples, b.samples);
}

TEST(ToolPresets, ABadPresetFileStopsTheCommandBeforeAnythingIsWritten) {
    ScratchFolder folder;
    writeSound(folder.file("hits.wav"), hits());
    std::string good = folder.file("good.fxp");
    ASSERT_EQ(tool({"preset", "save", good}).exitCode, 0);
    Bytes bytes = readBytes(good);
    Bytes foreign = bytes;
    // Bytes 16 to 19 hold the id, which the message quotes. The size stays right, so the id is the
    // one thing wrong with this file.
    foreign[16] = 'A';
    foreign[17] = 'b';
    foreign[18] = 'c';
    foreign[19] = 'd';
    writeBytes(folder.file("foreign.fxp"), foreign);
    // One file too short and one a single byte too long, as the size must be exactly 288.
    writeBytes(folder.file("short.fxp"), Bytes(bytes.begin(), bytes.begin() + 200));
    Bytes longer = bytes;
    longer.push_back(0);
    writeBytes(folder.file("long.fxp"), longer);
    // A WAV under a bank's name: the content decides, not the extension.
    writeBytes(folder.file("wave.fxb"), readBytes(folder.file("hits.wav")));
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {{"foreign.fxp", "id 'Abcd'"},
                 {"short.fxp", "200 bytes, not 288"},
                 {"long.fxp", "289 bytes, not 288"},
                 {"wave.fxb", "starts with 'RIFF'"},
                 {"missing.fxp", "cannot read preset"}};
    for (const Case& c : cases) {
        // `missing.fxp` was not written above, so it stands for a path that cannot be read.
        std::string preset = folder.file(c.file);
        // Each bad file goes through four commands that accept --preset, so the refusal has to be
        // the same wherever a preset is loaded.
        const std::vector<std::vector<std::string>> commands{
            {"render", folder.file("hits.wav"), folder.file("out.wav"), "--preset", preset},
            {"info", "--preset", preset},
            {"preset", "save", folder.file("out.fxb"), "--preset", preset},
            {"screenshot", folder.file("out.png"), "--preset", preset}};
        for (const auto& command : commands) {
            ToolResult result = tool(command);
            EXPECT_EQ(result.exitCode, 3) << c.file << " " << command[0];
            EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
            // The first newline is also the last character, so the message is a single line.
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
            EXPECT_TRUE(result.out.empty()) << result.out;
        }
    }
    // The outputs asked for above share the prefix `out.`, and no input does, so one search covers
    // the sound, the bank and the picture.
    for (const std::string& entry : folder.entries()) EXPECT_EQ(entry.find("out."), std::string::npos) << entry;
}

TEST(ToolPresets, TheFactoryBankHoldsEightNamedProgramsTheToolLoads) {
    std::string path = std::string(PULSETRAIL_SOURCE_DIR) + "/presets/pulsetrail-factory.fxb";
    Bytes bytes = readBytes(path);
    preset::ParseResult parsed = preset::parsePresetFile(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_TRUE(parsed.contents.bank);
    std::set<std::string> names;
    for (const preset::Program& program : parsed.contents.programs) {
        // The default name would mean a program left unnamed; together with the set's size, this
        // requires eight different names of their own.
        EXPECT_NE(program.name, "Pulsetrail Preset");
        names.insert(program.name);
    }
    EXPECT_EQ(names.size(), 8u);
    ToolResult info = tool({"info", "--preset", path, "--program", "1"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("1  Dotted Ping-Pong  (selected)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("1/8."), std::string::npos) << info.out;
}

// The factory bank by name, its programs by name, and the list of them.
TEST(ToolPresets, TheFactoryBankAndItsProgramsGoByName) {
    ScratchFolder folder;
    Sound hit = monoSound(44100, 44100);
    for (long i = 5120; i < 5248; ++i) hit.samples[static_cast<std::size_t>(i)] = 0.5f;
    writeSound(folder.file("hit.wav"), hit);
    const std::string bank = std::string(PULSETRAIL_SOURCE_DIR) + "/presets/pulsetrail-factory.fxb";
    // The render by number is the reference for the names below, which must give the same samples.
    ToolResult byNumber =
        tool({"render", folder.file("hit.wav"), folder.file("number.wav"), "--preset", bank, "--program", "1"});
    ASSERT_EQ(byNumber.exitCode, 0) << byNumber.err;
    // The exact name, two with other capitals and two beginnings. A single letter is enough as
    // long as no other program starts with it.
    for (const char* name : {"Dotted Ping-Pong", "dotted ping-pong", "DOTTED", "d"}) {
        SCOPED_TRACE(name);
        ToolResult byName =
            tool({"render", folder.file("hit.wav"), folder.file("name.wav"), "--preset", "factory", "--program", name});
        ASSERT_EQ(byName.exitCode, 0) << byName.err;
        EXPECT_NE(byName.out.find("program 1 \"Dotted Ping-Pong\""), std::string::npos) << byName.out;
        EXPECT_TRUE(readSound(folder.file("name.wav")).samples == readSound(folder.file("number.wav")).samples);
    }
    struct Case {
        const char* program;
        const char* says;
    };
    // The expected texts are only the start of what may be listed: `s` also begins Sparse Dub,
    // which is chosen further down by a longer beginning.
    for (Case c : {Case{"s", "more than one program begins so: 0 \"Straight Eighths\", 3 \"Shuffle Stutter\""},
                   Case{"reverb", "no program of that name; the programs are 0 \"Straight Eighths\", 1 "}}) {
        ToolResult result = tool({"info", "--preset", "factory", "--program", c.program});
        // A name that matches no program, or several, is a mistake in the command and gives 2; an
        // unusable preset file gives 3.
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(std::string("--program ") + c.program + ": " + c.says), std::string::npos)
            << result.err;
    }

    // Every program with its number, name and what it does, from the factory
    // bank beside the tool (the build tree keeps a copy where an install puts it).
    ToolResult list = runTool({"presets"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const std::string beside = std::string(BUILD_FOLDER) + "/share/pulsetrail/presets/pulsetrail-factory.fxb";
    // rfind from position 0 tests that the output starts with this text, so nothing may be printed
    // before the heading.
    EXPECT_EQ(list.out.rfind(beside + ": a bank of 8 programs\n", 0), 0u) << list.out;
    // The words have to agree with the pattern beside them: four `x` steps, 4 taps.
    EXPECT_NE(list.out.find("  1  Dotted Ping-Pong         ...x..x..x..x...  4 taps fading, left and right in turn; "
                            "echo 1/8. at 35% feedback, 0.400s captures\n"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("  4  Half-Time Tail           ........x.......  1 tap, centred;"), std::string::npos)
        << list.out;
    // One heading and eight programs, a line each, so a description may not wrap.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 9) << list.out;
    ToolResult saved = tool({"preset", "save", folder.file("dub.fxp"), "--preset", "factory", "--program", "sparse"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    ToolResult one = runTool({"presets", folder.file("dub.fxp")});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    // A program file's single entry is numbered 0, whatever number it had in the bank.
    EXPECT_NE(one.out.find(": a program\n  0  Sparse Dub               ......x.........  1 tap, on the left;"),
              std::string::npos)
        << one.out;
    // A sound in place of a preset is refused with the same exit code as a bad --preset file.
    ToolResult bad = runTool({"presets", folder.file("hit.wav")});
    EXPECT_EQ(bad.exitCode, 3) << bad.err;
}

}  // namespace

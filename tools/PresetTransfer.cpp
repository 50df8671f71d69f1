/*
 * Carries programs between preset files and a running plug-in. Inward, readFile yields parsed
 * contents that restore plays into the plug-in; outward, capture or captureBank collects programs,
 * and writeFile stores the bytes made from them. Each function that touches the plug-in first
 * checks its id and counts, since the fixed-size loops and the file layout depend on them.
 */
#include "tools/PresetTransfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "effect/PresetRestore.h"
#include "parameters/Parameters.h"
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace preset {

namespace {

// Far more than any preset file; a bigger file is refused without reading it all.
constexpr std::size_t kLargestRead = 1 << 20;

// A dot before the last slash belongs to a folder, so "sets.v2/kick" has no extension, while
// "Live.FXB" gives ".fxb". Only A to Z are folded, whatever the locale.
std::string extensionOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

void checkPlugin(PluginHost& plugin) {
    AEffect& record = plugin.record();
    if (record.uniqueID != kPluginId)
        throw ToolFailure(exitcode::kPlugin, "the plug-in's id is '" + fourCharacterCode(record.uniqueID) +
                                                 "'; preset files are for Pulsetrail's 'NoEf'");
    if (record.numParams != kParameterCount || record.numPrograms != kProgramCount)
        throw ToolFailure(exitcode::kPlugin, "the plug-in has " + std::to_string(record.numParams) +
                                                 " parameters and " + std::to_string(record.numPrograms) +
                                                 " programs; preset files hold " + std::to_string(kParameterCount) +
                                                 " and " + std::to_string(kProgramCount));
}

// The tool reaches the programs through the record.
struct RecordTarget {
    // Held by reference, so a RecordTarget must not outlive its host; here each is a local used
    // within one call.
    PluginHost& plugin;
    void selectProgram(std::int32_t index) { plugin.selectProgram(index); }
    void writeParameter(std::int32_t index, float value) { plugin.setParameter(index, value); }
    void renameProgram(char* name) { plugin.dispatch(effSetProgramName, 0, 0, name); }
};

}  // namespace

Contents readFile(const std::string& path) {
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw ToolFailure(exitcode::kInput, "cannot read preset " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[8192];
    bool failed = false;
    int error = 0;
    // The size is tested before each read, so the loop stops within one 8192-byte buffer past the
    // limit. An oversized file then reaches the parser, which refuses it for its length.
    while (bytes.size() <= kLargestRead) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        // A read interrupted by a signal has delivered nothing and is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failed = true;
            // Kept now because close may change errno before the message is built.
            error = errno;
        }
        if (got <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    close(descriptor);
    if (failed) throw ToolFailure(exitcode::kInput, "cannot read preset " + path + ": " + std::strerror(error));
    ParseResult result = parsePresetFile(bytes.data(), bytes.size());
    if (!result.ok) throw ToolFailure(exitcode::kInput, "preset " + path + ": " + result.error);
    return result.contents;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    writeWholeFile(path, bytes.data(), bytes.size());
}

bool isBankPath(const std::string& path) {
    std::string extension = extensionOf(path);
    if (extension == ".fxb") return true;
    if (extension == ".fxp") return false;
    throw ToolFailure(exitcode::kUsage, "preset " + path + ": the name must end in .fxp (a program) or .fxb (a bank)");
}

void restore(PluginHost& plugin, const Contents& contents, std::int32_t program) {
    checkPlugin(plugin);
    RecordTarget target{plugin};
    restoreContents(target, contents, program);
}

// Reads whichever program is selected, so the caller selects first. The name is cut to the 28
// bytes the file has room for.
Program capture(PluginHost& plugin) {
    checkPlugin(plugin);
    Program program;
    program.name = plugin.programName();
    if (program.name.size() > kNameBytes) program.name.resize(kNameBytes);
    for (std::int32_t i = 0; i < kParameterCount; ++i) program.values.push_back(plugin.parameter(i));
    return program;
}

std::vector<Program> captureBank(PluginHost& plugin) {
    checkPlugin(plugin);
    std::int32_t current = plugin.currentProgram();
    // An answer outside the bank would index past the vector, so program 0 is used instead.
    if (current < 0 || current >= kProgramCount) current = 0;
    std::vector<Program> programs(kProgramCount);
    // The selected program is captured before any other is selected, while its edits are still in
    // place. With program 2 selected the order is 2, 0, 1, 3 and so on, each result going to its
    // own slot.
    programs[static_cast<std::size_t>(current)] = capture(plugin);
    for (std::int32_t i = 0; i < kProgramCount; ++i) {
        if (i == current) continue;
        plugin.selectProgram(i);
        programs[static_cast<std::size_t>(i)] = capture(plugin);
    }
    // Selecting the program replays it, which resets its selection; restoring puts it back.
    plugin.selectProgram(current);
    RecordTarget target{plugin};
    restoreProgram(target, programs[static_cast<std::size_t>(current)]);
    return programs;
}

}  // namespace preset

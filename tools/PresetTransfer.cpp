#include "tools/PresetTransfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "parameters/Parameters.h"
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace preset {

namespace {

// Far more than any preset file; a bigger file is refused without reading it all.
constexpr std::size_t kLargestRead = 1 << 20;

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
                                                 " programs; preset files hold 58 and 8");
}

// Parameter 48 writes through to the parameter 49 selects, so the selection
// comes after everything else and 48 last: its saved value is the selected
// parameter's, which makes the write harmless either way.
void restoreProgram(PluginHost& plugin, const Program& program) {
    for (std::int32_t i = 0; i < kParameterCount; ++i)
        if (i != kParamValue && i != kParamSelection)
            plugin.setParameter(i, program.values[static_cast<std::size_t>(i)]);
    plugin.setParameter(kParamSelection, program.values[kParamSelection]);
    plugin.setParameter(kParamValue, program.values[kParamValue]);
    // The interface's names are 24 bytes with their terminator.
    char name[32] = {};
    std::memcpy(name, program.name.data(), program.name.size() < 23 ? program.name.size() : 23);
    plugin.dispatch(effSetProgramName, 0, 0, name);
}

}  // namespace

Contents readFile(const std::string& path) {
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw ToolFailure(exitcode::kInput, "cannot read preset " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[8192];
    bool failed = false;
    int error = 0;
    while (bytes.size() <= kLargestRead) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failed = true;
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
    if (!contents.bank) {
        restoreProgram(plugin, contents.programs.front());
        return;
    }
    for (std::int32_t i = 0; i < kProgramCount; ++i) {
        plugin.selectProgram(i);
        restoreProgram(plugin, contents.programs[static_cast<std::size_t>(i)]);
    }
    std::int32_t chosen = program < 0 ? 0 : program;
    plugin.selectProgram(chosen);
    restoreProgram(plugin, contents.programs[static_cast<std::size_t>(chosen)]);
}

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
    if (current < 0 || current >= kProgramCount) current = 0;
    std::vector<Program> programs(kProgramCount);
    programs[static_cast<std::size_t>(current)] = capture(plugin);
    for (std::int32_t i = 0; i < kProgramCount; ++i) {
        if (i == current) continue;
        plugin.selectProgram(i);
        programs[static_cast<std::size_t>(i)] = capture(plugin);
    }
    // Selecting the program replays it, which resets its selection; restoring puts it back.
    plugin.selectProgram(current);
    restoreProgram(plugin, programs[static_cast<std::size_t>(current)]);
    return programs;
}

}  // namespace preset

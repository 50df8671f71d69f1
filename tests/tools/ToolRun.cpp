/*
 * Runs a program as a child process with its output sent to two temporary files, then reads them
 * back into a ToolResult. It also carries samples between Sound and audio files through
 * libsndfile, and keeps a scratch folder that lives as long as its object. A program that cannot
 * be started is reported through the exit code, whereas a sound file that cannot be opened or a
 * folder that cannot be made throws std::runtime_error.
 */
#include "tests/tools/ToolRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void removeTree(const std::string& path) {
    if (DIR* folder = opendir(path.c_str())) {
        while (dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string child = path + "/" + name;
            // A symbolic link has type DT_LNK, so the link itself is unlinked and the folder it
            // points to is not entered.
            if (entry->d_type == DT_DIR)
                removeTree(child);
            else
                unlink(child.c_str());
        }
        closedir(folder);
    }
    // rmdir takes only an empty folder, so the children have to go first.
    rmdir(path.c_str());
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& arguments) { return runProgram(PULSETRAIL_TOOL_PATH, arguments); }

ToolResult runProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                      const std::vector<std::string>& environment) {
    // mkstemp writes the final name over the Xs, so these must be writable arrays; the names are
    // needed again for reading and unlinking.
    char outName[] = "/tmp/pulsetrail-test-out-XXXXXX";
    char errName[] = "/tmp/pulsetrail-test-err-XXXXXX";
    int outFile = mkstemp(outName);
    int errFile = mkstemp(errName);
    // argv points into these strings, so the list must be complete before the first pointer is
    // taken and must outlive the spawn.
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files, unlike pipes, do not fill up, so the child can print at length while the parent only
    // waits.
    posix_spawn_file_actions_adddup2(&actions, outFile, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFile, STDERR_FILENO);
    // The change of folder happens in the child before the program is executed, so this process
    // keeps its own working folder.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.push_back(*entry);
    for (const std::string& change : environment) {
        // A change without "=" is taken whole as the name. The comparison includes the "=", so
        // "TMP" removes "TMP=/x" but leaves "TMPDIR=/x".
        std::string name = change.substr(0, change.find('='));
        variables.erase(
            std::remove_if(variables.begin(), variables.end(),
                           [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; }),
            variables.end());
        if (change.find('=') != std::string::npos) variables.push_back(change);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The -1 stays when posix_spawn reports an error, which tells that apart from a program that
    // ran and failed.
    ToolResult result{-1, "", ""};
    if (spawned == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        // Death by a signal becomes 128 plus its number: SIGSEGV, 11, gives 139.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(outFile);
    close(errFile);
    result.out = slurp(outName);
    result.err = slurp(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

Sound monoSound(int sampleRate, long frames, float value) {
    Sound sound;
    sound.sampleRate = sampleRate;
    sound.channels = 1;
    sound.samples.assign(static_cast<std::size_t>(frames), value);
    return sound;
}

void writeSound(const std::string& path, const Sound& sound, int format) {
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = format != 0 ? format : SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    // The count is in frames, not floats: 100 stereo frames take 200 floats.
    sf_writef_float(file, sound.samples.data(), sound.frames());
    sf_close(file);
}

Sound readSound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // With no handle to ask, a null argument makes sf_strerror describe the last failed open.
    if (file == nullptr) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    Sound sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

int soundFormatOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    sf_close(file);
    return info.format;
}

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/pulsetrail-tool-test-XXXXXX";
    // mkdtemp fills in the Xs in place, so it gets a writable copy with its own terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    path = name.data();
}

ScratchFolder::~ScratchFolder() { removeTree(path); }

std::vector<std::string> ScratchFolder::entries() const {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
        while (dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
    }
    // readdir promises no order; sorting lets tests compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<long> risingEdges(const Sound& sound, int channel, float level, long gap) {
    std::vector<long> edges;
    // Starting at the full gap lets a sound on frame 0 count as an edge. With gap 3 and level 0.5,
    // the samples 0.9 0 0 0.9 0 0 0 0.9 give edges 0 and 7: frame 3 follows only two quiet frames.
    long quiet = gap;
    for (long frame = 0; frame < sound.frames(); ++frame) {
        if (std::fabs(sound.at(frame, channel)) > level) {
            if (quiet >= gap) edges.push_back(frame);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return edges;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#include "tools/TemporaryOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/ToolFailure.h"

namespace {

// The temporary file being written, for the signal handler.
char pendingTemporary[4096] = {};

void removePendingAndStop(int signalNumber) {
    if (pendingTemporary[0] != '\0') unlink(pendingTemporary);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TemporaryOutput::TemporaryOutput(const std::string& targetPath) : target(targetPath) {
    struct stat status {};
    bool exists = stat(target.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        throw ToolFailure(exitcode::kOutput, "cannot write " + target + ": it is a folder");
    std::string folder = folderOf(target);
    std::string pattern = folder + "/." + fileNameOf(target) + ".pulsetrail-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    descriptor = mkstemp(name.data());
    if (descriptor < 0)
        throw ToolFailure(exitcode::kOutput, "cannot write " + target + ": folder " + folder + ": " +
                                                 std::strerror(errno));
    temporary = name.data();
    if (temporary.size() < sizeof pendingTemporary) std::strcpy(pendingTemporary, temporary.c_str());

    // mkstemp makes the file private; the result gets the mode a new file
    // would get, or keeps the mode of the file it replaces.
    mode_t mode = 0666;
    if (exists) {
        mode = status.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    fchmod(descriptor, mode);
}

TemporaryOutput::~TemporaryOutput() {
    if (descriptor >= 0) close(descriptor);
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        pendingTemporary[0] = '\0';
    }
}

int TemporaryOutput::takeDescriptor() {
    int taken = descriptor;
    descriptor = -1;
    return taken;
}

void TemporaryOutput::commit() {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        throw ToolFailure(exitcode::kOutput, "cannot write " + target + ": " + std::strerror(errno));
    temporary.clear();
    pendingTemporary[0] = '\0';
}

void installInterruptCleanup() {
    std::signal(SIGINT, removePendingAndStop);
    std::signal(SIGTERM, removePendingAndStop);
    std::signal(SIGHUP, removePendingAndStop);
}

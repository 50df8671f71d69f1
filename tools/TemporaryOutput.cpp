#include "tools/TemporaryOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// The file a chain of symbolic links ends at; the path itself when it is no
// link. A dangling link ends at the file it names, which is then created.
std::string finalPathOf(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        std::vector<char> link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
        ssize_t length = readlink(current.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return current;
        std::string next(link.data(), static_cast<std::size_t>(length));
        current = next[0] == '/' ? next : folderOf(current) + "/" + next;
    }
    throw ToolFailure(exitcode::kOutput, "cannot write " + path + ": too many levels of symbolic links");
}

// Whether the user may write the file. The superuser may write any file, so
// for them a file is write-protected when no one has a write bit on it.
bool writableByUser(const std::string& path, const struct stat& status) {
    if (geteuid() == 0) return (status.st_mode & 0222) != 0;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

TemporaryOutput::TemporaryOutput(const std::string& targetPath)
    : target(targetPath), destination(targetPath == "-" ? targetPath : finalPathOf(targetPath)) {
    if (target == "-") {
        // The standard output gets the file once it is complete: until then it
        // lives in an unnamed temporary file, which a failure simply drops.
        descriptor = unnamedTemporaryFile("out");
        if (descriptor < 0)
            throw ToolFailure(exitcode::kOutput, "cannot write the standard output: no temporary file: " +
                                                     std::string(std::strerror(errno)));
        kept = dup(descriptor);
        return;
    }
    struct stat status {};
    bool exists = stat(destination.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        throw ToolFailure(exitcode::kOutput, "cannot write " + target + ": it is a folder");
    if (exists && !S_ISREG(status.st_mode))
        throw ToolFailure(exitcode::kOutput, "cannot write " + target + ": it is not a plain file");
    if (exists && !writableByUser(destination, status))
        throw ToolFailure(exitcode::kOutput,
                          "cannot write " + target + ": it is write-protected; make it writable or remove it first");
    std::string folder = folderOf(destination);
    std::string pattern = folder + "/." + fileNameOf(destination) + ".pulsetrail-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    descriptor = mkstemp(name.data());
    if (descriptor < 0)
        throw ToolFailure(exitcode::kOutput,
                          "cannot write " + target + ": folder " + folder + ": " + std::strerror(errno));
    temporary = name.data();
    if (temporary.size() < sizeof pendingTemporary) std::strcpy(pendingTemporary, temporary.c_str());

    // mkstemp makes the file private; the result gets the mode a new file
    // would get, or keeps the owner and mode of the file it replaces. The owner
    // goes first, since changing it clears the set-id bits.
    mode_t mode = 0666;
    if (exists) {
        if (fchown(descriptor, status.st_uid, status.st_gid) != 0) {
            // Not allowed to give the file away: keep at least the group if we may.
            if (fchown(descriptor, static_cast<uid_t>(-1), status.st_gid) != 0) {
                // Then the file is ours, as a new one would be.
            }
        }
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
    if (kept >= 0) close(kept);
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
    if (target == "-") {
        copyToStandardOutput();
        return;
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0)
        throw ToolFailure(exitcode::kOutput, "cannot write " + target + ": " + std::strerror(errno));
    temporary.clear();
    pendingTemporary[0] = '\0';
}

void TemporaryOutput::copyToStandardOutput() {
    int failure = lseek(kept, 0, SEEK_SET) == 0 ? copyAll(kept, STDOUT_FILENO) : -errno;
    close(kept);
    kept = -1;
    if (failure != 0)
        throw ToolFailure(exitcode::kOutput,
                          "cannot write the standard output: " + std::string(std::strerror(std::abs(failure))));
}

void writeWholeFile(const std::string& path, const void* data, std::size_t size) {
    TemporaryOutput output(path);
    int descriptor = output.takeDescriptor();
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = write(descriptor, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            int error = errno;
            close(descriptor);
            throw ToolFailure(exitcode::kOutput, "cannot write " + path + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (close(descriptor) != 0)
        throw ToolFailure(exitcode::kOutput, "cannot write " + path + ": " + std::strerror(errno));
    output.commit();
}

int unnamedTemporaryFile(const char* purpose) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/pulsetrail-" + purpose + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor >= 0) unlink(name.data());
    return descriptor;
}

int copyAll(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got == 0) return 0;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -errno;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return put < 0 ? errno : EIO;
            done += put;
        }
    }
}

void installInterruptCleanup() {
    std::signal(SIGINT, removePendingAndStop);
    std::signal(SIGTERM, removePendingAndStop);
    std::signal(SIGHUP, removePendingAndStop);
}

void refuseToReplaceInputs(const std::string& target, const std::vector<std::string>& inputs) {
    struct stat output {};
    if (target == "-" || stat(target.c_str(), &output) != 0) return;
    for (const std::string& input : inputs) {
        struct stat status {};
        if (stat(input.c_str(), &status) == 0 && status.st_dev == output.st_dev && status.st_ino == output.st_ino)
            throw ToolFailure(exitcode::kOutput, "cannot write " + target + ": it is the input " + input +
                                                     " (the same file); name another output");
    }
}

#include "tools/BatchRender.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "tools/Console.h"
#include "tools/FailureReport.h"
#include "tools/ToolFailure.h"

namespace {

std::string fileNameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A leading dot is not taken for the start of an extension: with "flac", "take.1.wav" gives
// "take.1.flac" but ".take" gives ".take.flac".
std::string withExtension(const std::string& name, const std::string& format) {
    if (format.empty()) return name;
    std::string extension = format[0] == '.' ? format : "." + format;
    std::size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + extension;
}

// A file's identity, so that two spellings of one path are one file.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // An output that does not exist yet fails stat and so matches nothing. Links are followed, so
    // a link to an input counts as that input.
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string readWhole(std::FILE* file) {
    std::string text;
    // The child wrote through a duplicate of this descriptor, which moved the shared file offset;
    // without the rewind its text would be missed. Closing the file also deletes it, since it came
    // from tmpfile.
    std::rewind(file);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

// A child's message without the tool's prefix, on one line.
std::string reasonOf(const std::string& errors, int code) {
    std::string reason;
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        if (end == std::string::npos) end = errors.size();
        std::string line = errors.substr(start, end - start);
        start = end + 1;
        // Notes are skipped and each later line replaces the one before, so the last real message
        // wins. "pulsetrail: " is 12 characters long, hence the substr below.
        if (line.rfind("pulsetrail: note: ", 0) == 0 || line.empty()) continue;
        if (line.rfind("pulsetrail: ", 0) == 0) line = line.substr(12);
        reason = line;
    }
    return reason.empty() ? "stopped with exit code " + std::to_string(code) : reason;
}

// The folder and any of its parents that are missing, as mkdir -p does.
void makeFolders(const std::string& folder) {
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        std::string part = folder.substr(0, end);
        struct stat status {};
        if (!part.empty() && stat(part.c_str(), &status) != 0) {
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                throw ToolFailure(exitcode::kOutput, "cannot make the folder " + part + ": " + std::strerror(errno));
        } else if (!part.empty() && !S_ISDIR(status.st_mode)) {
            throw ToolFailure(exitcode::kOutput,
                              (part == folder ? "--output-dir " + folder : part + ", in --output-dir " + folder) +
                                  ", is not a folder");
        }
        if (end == std::string::npos) return;
    }
}

// In a child process: the render of one job, its output into the two scratch
// files; the child's exit code is the render's.
[[noreturn]] void renderInChild(const BatchJob& job, const std::function<int(const BatchJob&)>& renderOne,
                                std::FILE* out, std::FILE* err) {
    // A batch stopped from outside stops its renders too.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    int code = runReportingFailures([&]() { return renderOne(job); });
    std::fflush(nullptr);
    _exit(code);
}

// The renders of a batch: a few at a time, each in a process of its own whose
// output is kept aside until it can be reported in the order of the inputs.
class BatchRun {
public:
    BatchRun(const std::vector<BatchJob>& batchJobs, const std::function<int(const BatchJob&)>& render)
        : jobs(batchJobs), renderOne(render) {}

    bool allReported() const { return reported == jobs.size(); }
    std::size_t failures() const { return failed; }
    // 0, or the exit code of the first input that failed.
    int firstFailureCode() const { return firstFailure; }

    // Starts renders until `parallel` run or none is left to start.
    void startUpTo(int parallel) {
        while (next < jobs.size() && static_cast<int>(running.size()) < parallel) {
            std::FILE* out = std::tmpfile();
            std::FILE* err = std::tmpfile();
            if (out == nullptr || err == nullptr)
                throw ToolFailure(exitcode::kInternal,
                                  std::string("cannot make a scratch file: ") + std::strerror(errno));
            std::fflush(nullptr);
            pid_t child = fork();
            if (child < 0)
                throw ToolFailure(exitcode::kInternal, std::string("cannot start a render: ") + std::strerror(errno));
            if (child == 0) renderInChild(jobs[next], renderOne, out, err);
            running[child] = {next, out, err};
            ++next;
        }
    }

    // Waits for a render to end (or for a signal), keeps what it said and
    // reports all that can be in order.
    void awaitOne() {
        int status = 0;
        pid_t done = waitpid(-1, &status, 0);
        if (done < 0) {
            if (errno == EINTR) return;
            throw ToolFailure(exitcode::kInternal, std::string("lost a render: ") + std::strerror(errno));
        }
        auto at = running.find(done);
        if (at == running.end()) return;
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : exitcode::kInternal;
        std::string out = readWhole(at->second.out);
        std::string err = readWhole(at->second.err);
        if (WIFSIGNALED(status))
            err += "pulsetrail: the render stopped on signal " + std::to_string(WTERMSIG(status)) + "\n";
        finished[at->second.job] = {code, out, err};
        running.erase(at);
        reportInOrder();
    }

private:
    struct Running {
        std::size_t job;
        std::FILE* out;
        std::FILE* err;
    };
    struct Finished {
        int code;
        std::string out;
        std::string err;
    };

    void reportInOrder() {
        for (auto at = finished.find(reported); at != finished.end(); at = finished.find(reported)) {
            const BatchJob& job = jobs[reported];
            const Finished& result = at->second;
            // A file's results, then its notes and warnings (which name it),
            // each stream flushed before the other speaks, so that they stay
            // together in the order of the inputs on a terminal and in pipes.
            if (result.code == exitcode::kSuccess) {
                std::fputs(result.out.c_str(), stdout);
                std::fflush(stdout);
                std::fputs(result.err.c_str(), stderr);
            } else {
                ++failed;
                if (firstFailure == exitcode::kSuccess) firstFailure = result.code;
                std::fprintf(stderr, "pulsetrail: %s: failed: %s\n", job.input.c_str(),
                             reasonOf(result.err, result.code).c_str());
            }
            std::fflush(stderr);
            finished.erase(at);
            ++reported;
        }
    }

    const std::vector<BatchJob>& jobs;
    const std::function<int(const BatchJob&)>& renderOne;
    std::map<pid_t, Running> running;
    std::map<std::size_t, Finished> finished;
    std::size_t next = 0;
    std::size_t reported = 0;
    std::size_t failed = 0;
    int firstFailure = exitcode::kSuccess;
};

}  // namespace

std::vector<BatchJob> batchJobs(const std::vector<std::string>& inputs, const std::string& folder,
                                const std::string& format) {
    if (inputs.empty()) throw ToolFailure(exitcode::kUsage, "render: --output-dir needs at least one INPUT");
    std::vector<BatchJob> jobs;
    std::map<std::string, std::string> byOutput;
    for (const std::string& input : inputs) {
        std::string name = withExtension(fileNameOf(input), format);
        if (name.empty() || name == "." || name == "..")
            throw ToolFailure(exitcode::kUsage, "render: " + input + " names no file");
        std::string output = folder + "/" + name;
        // emplace keeps the first entry, so at->second is the earlier input. "a/kick.wav" and
        // "b/kick.wav" clash here, and so does one input given twice.
        auto [at, fresh] = byOutput.emplace(name, input);
        if (!fresh)
            throw ToolFailure(exitcode::kUsage, "render: " + at->second + " and " + input +
                                                    " would both be written to " + output + "; nothing was rendered");
        jobs.push_back({input, output});
    }
    // Every output is compared with every input, not just its own: with several renders at once,
    // one could otherwise destroy a file that another has still to read.
    for (const BatchJob& job : jobs)
        for (const std::string& input : inputs)
            if (sameFile(job.output, input))
                throw ToolFailure(exitcode::kUsage, "render: " + job.output + " would overwrite the input " + input +
                                                        "; choose another --output-dir; nothing was rendered");
    return jobs;
}

int processorCount() {
    // sysconf answers -1 when it cannot tell, which becomes one processor.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : static_cast<int>(count);
}

int runBatch(const std::vector<BatchJob>& jobs, const std::string& folder, int parallel,
             const std::function<int(const BatchJob&)>& renderOne) {
    makeFolders(folder);
    auto started = std::chrono::steady_clock::now();
    BatchRun batch(jobs, renderOne);
    while (!batch.allReported()) {
        batch.startUpTo(parallel);
        batch.awaitOne();
    }

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (console::quiet()) return batch.firstFailureCode();
    const std::size_t failed = batch.failures();
    if (failed == 0)
        std::printf("pulsetrail: %zu file%s rendered into %s in %.2f s\n", jobs.size(), jobs.size() == 1 ? "" : "s",
                    folder.c_str(), seconds);
    else
        std::printf("pulsetrail: %zu of %zu files rendered into %s, %zu failed\n", jobs.size() - failed, jobs.size(),
                    folder.c_str(), failed);
    return batch.firstFailureCode();
}

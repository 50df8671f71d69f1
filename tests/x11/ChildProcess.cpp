/*
 * Spawns a program with its output sent to a temporary file, then polls it without blocking until
 * it ends or its time is up. The id stays positive from a successful spawn until a timeout, and
 * the code turns non-negative once the child's end has been collected. finished() does the
 * collecting, so the other methods ask it before they signal or kill.
 */
#include "tests/x11/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    char name[] = "/tmp/pulsetrail-x11-child-XXXXXX";
    const int file = mkstemp(name);
    if (file < 0) return;
    outputPath = name;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share one open file and so one write position; opened separately, they would
    // overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, file, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, file, STDERR_FILENO);
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(file);
}

ChildProcess::~ChildProcess() {
    if (pid > 0 && !finished()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!outputPath.empty()) unlink(outputPath.c_str());
}

bool ChildProcess::finished() {
    if (pid <= 0) return true;
    if (code >= 0) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    // Exit status 3 gives 3 and death by SIGKILL (9) gives 137, so a collected end is never
    // negative and is not waited for twice.
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return true;
}

bool ChildProcess::waitFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!finished()) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            code = -1;
            // The child is already collected here, so the destructor and signal() must no longer
            // use its id.
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::signal(int number) {
    if (pid > 0 && !finished()) kill(pid, number);
}

std::string ChildProcess::output() const {
    std::ifstream in(outputPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int runProgram(const std::vector<std::string>& arguments, double seconds, std::string* output) {
    ChildProcess child(arguments);
    if (!child.started()) return -1;
    const bool ended = child.waitFor(seconds);
    if (output != nullptr) *output = child.output();
    return ended ? child.exitCode() : -1;
}

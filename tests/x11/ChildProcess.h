// A program run beside the test (xdotool, the pulsetrail tool), with its
// output kept in a file and a time limit, so that no test can hang on it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts `arguments` (the first is looked up on PATH), output and errors
    // both going to a scratch file.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();  // kills it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid > 0; }
    // Whether it has ended; sets exitCode then.
    bool finished();
    // Waits up to `seconds`; kills it and answers false when it takes longer.
    bool waitFor(double seconds);
    int exitCode() const { return code; }
    // Sends it a signal (SIGINT, as Ctrl-C does).
    void signal(int number);
    std::string output() const;

private:
    pid_t pid = -1;
    int code = -1;
    std::string outputPath;
};

// Runs `arguments` to the end (at most `seconds`); answers the exit code, -1 on a timeout.
int runProgram(const std::vector<std::string>& arguments, double seconds = 20.0, std::string* output = nullptr);

// A failure the tool reports to the person at the shell: one line on stderr and
// an exit code that tells scripts what went wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace exitcode {
constexpr int kSuccess = 0;
constexpr int kInternal = 1;       // the tool itself failed (no memory)
constexpr int kUsage = 2;          // a bad command line: option, parameter name or value
constexpr int kInput = 3;          // the input file is missing, unreadable or of no known format
constexpr int kPlugin = 4;         // the plug-in cannot be loaded, answers null or is not usable
constexpr int kOutput = 5;         // the output cannot be written
constexpr int kInterrupted = 130;  // stopped by a signal; nothing was written
}  // namespace exitcode

// Thrown inside the tool only; `main` turns it into the message and the exit code.
class ToolFailure : public std::runtime_error {
public:
    ToolFailure(int exitCode, const std::string& message) : std::runtime_error(message), code(exitCode) {}
    int exitCode() const { return code; }

private:
    int code;
};

// An output file written under a temporary name beside its target and moved
// over the target only once it is complete, so that a failure or an interrupt
// leaves neither a partial file nor a clobbered one.
#pragma once

#include <string>

class TemporaryOutput {
public:
    // Creates the temporary file; throws ToolFailure (output) when the folder
    // cannot take it.
    explicit TemporaryOutput(const std::string& target);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::string& path() const { return temporary; }
    const std::string& targetPath() const { return target; }
    // The open descriptor, handed over to whoever writes the file (-1 afterwards).
    int takeDescriptor();
    // Moves the finished file over the target.
    void commit();

private:
    std::string target;
    std::string temporary;
    int descriptor = -1;
};

// Removes the temporary output file if a signal stops the tool.
void installInterruptCleanup();

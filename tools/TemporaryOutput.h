// An output file written under a temporary name beside its target and moved
// over the target only once it is complete, so that a failure or an interrupt
// leaves neither a partial file nor a clobbered one. A target that is a
// symbolic link is written through: the file it leads to is replaced and the
// link stays. A replaced file keeps its mode, and its owner where the user may
// keep it; a file the user may not write, or anything but a plain file, is not
// replaced.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
    // Where the file lands: the target, or the file its links lead to.
    const std::string& finalPath() const { return destination; }
    // The open descriptor, handed over to whoever writes the file (-1 afterwards).
    int takeDescriptor();
    // Moves the finished file over the target.
    void commit();

private:
    void copyToStandardOutput();

    std::string target;
    std::string destination;
    std::string temporary;
    int descriptor = -1;
    int kept = -1;  // "-": the temporary file, read back at the commit
};

// Throws ToolFailure (output) when `target` is one of `inputs`: the same file
// (device and inode), by whatever name, link or symbolic link.
void refuseToReplaceInputs(const std::string& target, const std::vector<std::string>& inputs);

// Removes the temporary output file if a signal stops the tool.
void installInterruptCleanup();

// Writes `size` bytes as the whole of `path`, through a TemporaryOutput: a
// failure leaves no partial file. Throws ToolFailure (output).
void writeWholeFile(const std::string& path, const void* data, std::size_t size);

// A temporary file with no name (gone once closed), in $TMPDIR or /tmp, for
// what passes through the standard input or output; -1 when none can be made
// (errno says why). `purpose` names it: "in", "out".
int unnamedTemporaryFile(const char* purpose);

// Copies everything from `from` (from where it stands) to `to`; answers 0, or
// the errno of a failed read (negative) or write (positive).
int copyAll(int from, int to);

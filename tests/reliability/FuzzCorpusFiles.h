// The saved inputs of the host fuzzers: fuzz/corpus/<target>/, one folder per
// fuzz target, each replayed with its target's session kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/pulsetrail_host/HostSession.h"

struct CorpusFile {
    std::string target;
    hostfuzz::SessionKind kind;
    std::filesystem::path path;
};

// Every file of the host targets' folders (or of one target's), in name order.
std::vector<CorpusFile> corpusFiles(const std::string& onlyTarget = "");
std::vector<std::uint8_t> readCorpusFile(const CorpusFile& file);

// The test names of gtest show the file, not the object's bytes.
inline void PrintTo(const CorpusFile& file, std::ostream* out) {
    *out << file.target << "/" << file.path.filename().string();
}

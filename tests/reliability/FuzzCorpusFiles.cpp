/*
 * Gathers the saved fuzz inputs by walking each target's folder under PULSETRAIL_FUZZ_CORPORA,
 * tagging every regular file with its session kind, and loads one file's bytes on demand.
 */
#include "tests/reliability/FuzzCorpusFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

std::vector<CorpusFile> corpusFiles(const std::string& onlyTarget) {
    static const std::pair<const char*, hostfuzz::SessionKind> kTargets[] = {
        {"pulsetrail_host", hostfuzz::SessionKind::mixed},
        {"host_calls", hostfuzz::SessionKind::hostCalls},
        {"processing", hostfuzz::SessionKind::processing},
        {"editor", hostfuzz::SessionKind::editor},
    };
    std::vector<CorpusFile> files;
    for (const auto& [target, kind] : kTargets) {
        if (!onlyTarget.empty() && onlyTarget != target) continue;
        // With the error code, a folder that cannot be opened yields no entries instead of
        // throwing.
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(PULSETRAIL_FUZZ_CORPORA) / target, error))
            if (entry.is_regular_file()) files.push_back({target, kind, entry.path()});
    }
    // Directory iteration has no guaranteed order; sorting by whole path keeps the list repeatable
    // and groups it by folder.
    std::sort(files.begin(), files.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.path < b.path; });
    return files;
}

std::vector<std::uint8_t> readCorpusFile(const CorpusFile& file) {
    std::ifstream stream(file.path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

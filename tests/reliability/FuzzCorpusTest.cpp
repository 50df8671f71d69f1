// The host fuzzers' saved inputs (their seeds, the merged corpus and every
// input that once found a fault) replayed through the same session and checks
// with the ordinary compiler, in the release and the sanitizer builds: one test
// per input, each with the session kind of its target's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/pulsetrail_host/HostSession.h"
#include "tests/reliability/FuzzCorpusFiles.h"

namespace {

class FuzzCorpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(FuzzCorpus, PassesTheHostChecks) {
    const CorpusFile& file = GetParam();
    ASSERT_TRUE(std::filesystem::is_regular_file(file.path)) << "cannot read " << file.path;
    const std::vector<std::uint8_t> bytes = readCorpusFile(file);
    const std::string failure = hostfuzz::runSession(bytes.data(), bytes.size(), {}, file.kind);
    hostfuzz::closeReusedInstances();
    EXPECT_EQ(failure, "");
}

std::string inputName(const ::testing::TestParamInfo<CorpusFile>& input) {
    std::string name = input.param.target + "_" + input.param.path.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(SavedInputs, FuzzCorpus, ::testing::ValuesIn(corpusFiles()), inputName);

TEST(FuzzCorpusFolder, EveryTargetHasItsSeeds) {
    for (const char* target : {"pulsetrail_host", "host_calls", "processing", "editor"}) {
        const auto files = corpusFiles(target);
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [](const CorpusFile& f) { return f.path.filename().string().rfind("seed-", 0) == 0; }))
            << "no seed inputs for " << target << " in " << PULSETRAIL_FUZZ_CORPORA;
    }
}

}  // namespace

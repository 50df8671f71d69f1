// The host fuzzer's saved inputs (its seeds and every input that once found a
// fault) replayed through the same session and checks with the ordinary
// compiler, in the release and the sanitizer builds: one test per input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/pulsetrail_host/HostSession.h"

namespace {

std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PULSETRAIL_FUZZ_CORPUS, error))
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, PassesTheHostChecks) {
    std::ifstream stream(std::filesystem::path(PULSETRAIL_FUZZ_CORPUS) / GetParam(), std::ios::binary);
    ASSERT_TRUE(stream.good()) << "cannot read " << GetParam();
    const std::vector<char> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const std::string failure =
        hostfuzz::runSession(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(failure, "");
}

std::string inputName(const ::testing::TestParamInfo<std::string>& input) {
    std::string name = input.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(SavedInputs, FuzzCorpus, ::testing::ValuesIn(corpusFiles()), inputName);

TEST(FuzzCorpusFolder, HoldsTheSeeds) {
    const auto files = corpusFiles();
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.rfind("seed-", 0) == 0; }))
        << "no seed inputs in " << PULSETRAIL_FUZZ_CORPUS;
}

}  // namespace

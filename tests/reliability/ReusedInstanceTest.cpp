// The host-call and editor fuzzers keep their instance from one input to the
// next. That is honest only if what an input did is fully put back: every
// saved input must give the same answers (and, for the editor, the same face)
// on the kept instance, after all the other inputs ran on it, as on a new one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fuzz/pulsetrail_host/HostSession.h"
#include "platform/testing/TestHooks.h"
#include "tests/reliability/FuzzCorpusFiles.h"

namespace {

// At most `most` of the target's inputs, spread evenly over the folder (the
// editor's face is read pixel by pixel for each run).
std::vector<CorpusFile> spreadOver(const std::string& target, std::size_t most) {
    const std::vector<CorpusFile> all = corpusFiles(target);
    if (all.size() <= most) return all;
    std::vector<CorpusFile> picked;
    for (std::size_t k = 0; k < most; ++k) picked.push_back(all[k * all.size() / most]);
    return picked;
}

void expectReuseIsHonest(const std::string& target, std::size_t most) {
    const std::vector<CorpusFile> files = spreadOver(target, most);
    ASSERT_FALSE(files.empty());
    hostfuzz::SessionLimits limits;
    limits.digestFace = true;
    const int windowsBefore = ptLiveWindows();
    const int objectsBefore = ptLiveGdiObjects();

    std::map<std::string, std::uint64_t> fresh;
    for (const CorpusFile& file : files) {
        hostfuzz::closeReusedInstances();
        const std::vector<std::uint8_t> bytes = readCorpusFile(file);
        const auto result = hostfuzz::runSessionWithDigest(bytes.data(), bytes.size(), file.kind, limits);
        ASSERT_EQ(result.failure, "") << file.path;
        fresh[file.path.string()] = result.digest;
    }
    // Forwards and then backwards, so that every input follows others.
    hostfuzz::closeReusedInstances();
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < files.size(); ++k) {
            const CorpusFile& file = files[pass == 0 ? k : files.size() - 1 - k];
            const std::vector<std::uint8_t> bytes = readCorpusFile(file);
            const auto result = hostfuzz::runSessionWithDigest(bytes.data(), bytes.size(), file.kind, limits);
            ASSERT_EQ(result.failure, "") << file.path;
            EXPECT_EQ(result.digest, fresh[file.path.string()])
                << file.path << " answers otherwise on the kept instance than on a new one";
        }
    }
    hostfuzz::closeReusedInstances();
    EXPECT_EQ(ptLiveWindows(), windowsBefore);
    EXPECT_EQ(ptLiveGdiObjects(), objectsBefore);
}

TEST(ReusedInstance, HostCallInputsAnswerAsOnANewInstance) { expectReuseIsHonest("host_calls", 200); }

TEST(ReusedInstance, EditorInputsAnswerAndDrawAsOnANewInstance) { expectReuseIsHonest("editor", 30); }

}  // namespace

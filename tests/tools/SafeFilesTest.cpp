// The output never destroys what the person did not mean to replace: not the
// input under another name, not a write-protected file, not a symbolic link;
// and a replaced file keeps its mode and owner.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

// Runs the built tool's render command on files in a scratch folder and then looks at what is left
// on disk. Each test writes in.wav with shortSound, lays links, modes or folders around the output
// name, and renders through renderInto. The refusal test compares the folder before and after. The
// others read the output back: its 4096 frames, the length of the input, show that the render took
// the place of the 'earlier result' text.
Sound shortSound() {
    Sound sound = monoSound(44100, 4096, 0.25f);
    return sound;
}

// Both names are taken inside the scratch folder. The exit code is left to the caller, because
// refusals and successful renders both come through here.
ToolResult renderInto(const ScratchFolder& folder, const std::string& input, const std::string& output) {
    return runTool({"render", folder.file(input), folder.file(output), "--plugin", PULSETRAIL_PLUGIN_PATH, "--quiet"});
}

// One refused render. The test writes in.wav, runs prepare, then renders input to output; message
// needs to be only a part of the error text.
struct RefusalCase {
    const char* what;
    std::function<void(const ScratchFolder&)> prepare;  // in.wav exists already
    const char* input;
    const char* output;
    const char* message;
};

// An ASSERT that fails inside a prepare lambda returns from that lambda alone, so the test body
// still runs the render for that case.
TEST(ToolSafeFiles, AnOutputThatIsTheInputOrProtectedIsRefusedAndLeftAsItWas) {
    const RefusalCase cases[] = {
        {"the same name", [](const ScratchFolder&) {}, "in.wav", "in.wav", "it is the input"},
        {"another way to the same name", [](const ScratchFolder&) {}, "in.wav", "./in.wav", "it is the input"},
        {"a hard link to the input",
         [](const ScratchFolder& f) { ASSERT_EQ(link(f.file("in.wav").c_str(), f.file("twin.wav").c_str()), 0); },
         "in.wav", "twin.wav", "it is the input"},
        {"a symbolic link to the input",
         [](const ScratchFolder& f) { ASSERT_EQ(symlink("in.wav", f.file("alias.wav").c_str()), 0); }, "in.wav",
         "alias.wav", "it is the input"},
        {"the input read through a link",
         [](const ScratchFolder& f) { ASSERT_EQ(symlink("in.wav", f.file("alias.wav").c_str()), 0); }, "alias.wav",
         "in.wav", "it is the input"},
        {"a write-protected output",
         [](const ScratchFolder& f) {
             // The stream is a temporary, so the text is written and the file closed when this
             // statement ends. It has to come before the chmod, since an ordinary user cannot open
             // a 0444 file for writing.
             std::ofstream(f.file("kept.wav")) << "earlier result\n";
             ASSERT_EQ(chmod(f.file("kept.wav").c_str(), 0444), 0);
         },
         "in.wav", "kept.wav", "it is write-protected"},
        {"a link to a write-protected output",
         [](const ScratchFolder& f) {
             std::ofstream(f.file("kept.wav")) << "earlier result\n";
             ASSERT_EQ(chmod(f.file("kept.wav").c_str(), 0444), 0);
             // The target is relative and is resolved from the link's own folder, not from the
             // directory the test runs in.
             ASSERT_EQ(symlink("kept.wav", f.file("alias.wav").c_str()), 0);
         },
         "in.wav", "alias.wav", "it is write-protected"},
        {"a folder", [](const ScratchFolder& f) { ASSERT_EQ(mkdir(f.file("takes.wav").c_str(), 0755), 0); }, "in.wav",
         "takes.wav", "it is a folder; name a file in it"},
    };
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.what);
        // A new folder for each case, because several cases create the same kept.wav or alias.wav.
        ScratchFolder folder;
        writeSound(folder.file("in.wav"), shortSound());
        refusal.prepare(folder);
        // Taken after prepare, so the links and folders it made belong to the expected state.
        std::vector<std::string> before = folder.entries();
        std::string input = contentsOf(folder.file("in.wav"));
        std::string kept = contentsOf(folder.file("kept.wav"));
        ToolResult result = renderInto(folder, refusal.input, refusal.output);
        EXPECT_EQ(result.exitCode, 5) << result.err;
        EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
        // The first line break must be the last character. Empty text would pass too, as npos
        // equals size() - 1 wrapped round, but the message check before this excludes it.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        // The same names as before also means that no temporary file stays behind.
        EXPECT_EQ(folder.entries(), before);
        EXPECT_EQ(contentsOf(folder.file("in.wav")), input);
        EXPECT_EQ(contentsOf(folder.file("kept.wav")), kept);
    }
}

TEST(ToolSafeFiles, ASymbolicLinkIsWrittenThroughAndStaysALink) {
    ScratchFolder folder;
    writeSound(folder.file("in.wav"), shortSound());
    ASSERT_EQ(mkdir(folder.file("takes").c_str(), 0755), 0);
    std::ofstream(folder.file("takes/take1.wav")) << "earlier result\n";
    ASSERT_EQ(symlink("takes/take1.wav", folder.file("latest.wav").c_str()), 0);
    // A dangling link names the file to create.
    ASSERT_EQ(symlink("takes/take2.wav", folder.file("next.wav").c_str()), 0);
    for (const char* link : {"latest.wav", "next.wav"}) {
        SCOPED_TRACE(link);
        ToolResult result = renderInto(folder, "in.wav", link);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // lstat describes the link itself; stat would follow it and report the take.
        struct stat status {};
        ASSERT_EQ(lstat(folder.file(link).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
    }
    EXPECT_EQ(readSound(folder.file("takes/take1.wav")).frames(), 4096);
    EXPECT_EQ(readSound(folder.file("takes/take2.wav")).frames(), 4096);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "latest.wav", "next.wav", "takes"}));
}

TEST(ToolSafeFiles, AReplacedFileKeepsItsModeAndOwner) {
    ScratchFolder folder;
    writeSound(folder.file("in.wav"), shortSound());
    std::ofstream(folder.file("out.wav")) << "earlier result\n";
    // Set explicitly, since the mode of a newly created file depends on the umask.
    ASSERT_EQ(chmod(folder.file("out.wav").c_str(), 0640), 0);
    // Only the superuser may give a file to someone else; then the owner is kept too.
    bool superuser = geteuid() == 0;
    if (superuser) {
        ASSERT_EQ(chown(folder.file("out.wav").c_str(), 4321, 4321), 0);
    }
    ToolResult result = renderInto(folder, "in.wav", "out.wav");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    struct stat status {};
    ASSERT_EQ(stat(folder.file("out.wav").c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (superuser) {
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 4321u);
    }
    EXPECT_EQ(readSound(folder.file("out.wav")).frames(), 4096);
}

}  // namespace

// Many files rendered into one folder: each output is what its own render
// writes, a bad file is reported while the others go on, and names that would
// collide stop the batch before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/DrumGrooves.h"
#include "tests/tools/ToolRun.h"

namespace {

// Drives the command-line tool as a child process on small sounds written to a scratch folder,
// then checks its exit code, its text and the files it leaves. Argument lists pass through `with`,
// which appends the shared settings and the plug-in path last, so callers put the command, inputs
// and options first. Tests about the order of messages go through `batchThroughOnePipe`, since two
// separately captured streams cannot show which line came first. Exit code 3 stands for a batch in
// which a file failed, 2 for a command line refused outright.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    head.push_back("--plugin");
    head.push_back(PULSETRAIL_PLUGIN_PATH);
    return head;
}

// Two short tones an eighth apart, at `rate`, on `channels` channels.
Sound tones(int rate, int channels) {
    Sound sound;
    sound.sampleRate = rate;
    sound.channels = channels;
    // As many frames as the rate, so the sound lasts one second at whatever rate is asked for.
    long frames = rate;
    for (long i = 0; i < frames; ++i) {
        // On for a tenth of each quarter second: at 44100 Hz the first 1102 of every 11025 frames,
        // so bursts start at frames 0, 11025, 22050 and 33075.
        bool on = (i % (rate / 4)) < rate / 40;
        // Samples are interleaved, one per channel in each frame. Channel c flips its sign every 8
        // + c frames, so left and right differ and a swap or a mix of the two would show in the
        // comparison.
        for (int c = 0; c < channels; ++c)
            sound.samples.push_back(on ? static_cast<float>(0.4 * ((i / (8 + c)) % 2 == 0 ? 1 : -1)) : 0.0f);
    }
    return sound;
}

// The tempo is given as a number, so these renders do not depend on one being measured from the
// tones.
const std::vector<std::string> kSettings{"--set", "steps=.x.x..x.....x...", "--set", "feedback=0.3",
                                         "--set", "sample-time=0.2",        "--set", "tempo=111"};

// Renders the same three files as a batch, with one job and with three, and compares them with
// single renders under the same settings. The inputs differ in rate and channel count, so state
// carried over from one file to the next would change the samples.
TEST(ToolBatch, EachOutputIsWhatItsOwnRenderWrites) {
    ScratchFolder folder;
    writeSound(folder.file("mono.wav"), tones(44100, 1));
    writeSound(folder.file("stereo.wav"), tones(44100, 2));
    writeSound(folder.file("high.wav"), tones(48000, 1));
    std::vector<std::string> names{"mono.wav", "stereo.wav", "high.wav"};
    std::vector<std::string> inputs;
    for (const std::string& name : names) inputs.push_back(folder.file(name));
    for (const char* jobs : {"1", "3"}) {
        // A folder per job count, so the second pass cannot read what the first one wrote.
        std::string outputs = folder.file(std::string("batch") + jobs);
        std::vector<std::string> arguments{"render"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"--output-dir", outputs, "--jobs", jobs, "--format", "flac"});
        ToolResult batch = runTool(with(arguments, kSettings));
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        // One line per file in the order given, and the total.
        std::size_t mono = batch.out.find("mono.wav -> " + outputs + "/mono.flac: ");
        std::size_t stereo = batch.out.find("stereo.wav -> " + outputs + "/stereo.flac: ");
        std::size_t high = batch.out.find("high.wav -> " + outputs + "/high.flac: ");
        // Asserting the last position is enough: npos is the largest value, so a missing mono or
        // stereo line fails the comparisons below.
        ASSERT_NE(high, std::string::npos) << batch.out;
        EXPECT_LT(mono, stereo);
        EXPECT_LT(stereo, high);
        EXPECT_NE(batch.out.find("pulsetrail: 3 files rendered into " + outputs), std::string::npos) << batch.out;
        for (const std::string& name : names) {
            // Drops the four characters of ".wav"; a name with a longer extension would need
            // another cut.
            std::string stem = name.substr(0, name.size() - 4);
            std::string single = folder.file(stem + "-single.flac");
            ToolResult one = runTool(with({"render", folder.file(name), single}, kSettings));
            ASSERT_EQ(one.exitCode, 0) << one.err;
            Sound expected = readSound(single);
            Sound got = readSound(outputs + "/" + stem + ".flac");
            EXPECT_EQ(got.sampleRate, expected.sampleRate) << name;
            // Without this, two empty outputs would compare as equal.
            EXPECT_GT(got.frames(), 0) << name;
            // Compared sample for sample without a tolerance: FLAC is lossless, and the number of
            // jobs must not change the result.
            EXPECT_EQ(got.samples, expected.samples) << name << " with --jobs " << jobs;
        }
    }
}

TEST(ToolBatch, AFailingFileIsReportedAndTheOthersAreRendered) {
    ScratchFolder folder;
    writeSound(folder.file("a.wav"), tones(44100, 1));
    writeSound(folder.file("c.wav"), tones(44100, 1));
    std::string outputs = folder.file("out");
    // The missing file stands between the two good ones, so the batch has to carry on past the
    // failure to reach c.wav.
    ToolResult batch = runTool(with({"render", folder.file("a.wav"), folder.file("missing.wav"), folder.file("c.wav"),
                                     "--output-dir", outputs, "--jobs", "2"},
                                    kSettings));
    EXPECT_EQ(batch.exitCode, 3);
    EXPECT_NE(batch.err.find("missing.wav: failed: cannot read"), std::string::npos) << batch.err;
    EXPECT_NE(batch.out.find("2 of 3 files rendered into " + outputs + ", 1 failed"), std::string::npos) << batch.out;
    // Both inputs hold the same tones, so the failure between them must leave no trace in the
    // second output.
    EXPECT_EQ(readSound(outputs + "/a.wav").samples, readSound(outputs + "/c.wav").samples);
}

// Both streams into one pipe, as `pulsetrail render ... 2>&1 | less` shows them.
ToolResult batchThroughOnePipe(const std::vector<std::string>& arguments) {
    // With exec the tool takes the shell's place, so the exit code is the tool's own.
    std::string command = "exec " + std::string(PULSETRAIL_TOOL_PATH);
    // Single quotes keep the shell from splitting or expanding paths and step patterns; an
    // argument must therefore hold no single quote itself.
    for (const std::string& argument : with(arguments, kSettings)) command += " '" + argument + "'";
    // Standard error joins standard output here, so callers look in `out` for warnings and
    // failures too, in the order they were written.
    return runProgram("/bin/sh", {"-c", command + " 2>&1"});
}

// With three jobs the files may finish in any order, yet the text must read as with one: summary
// of a, summary of quiet, its warning, summary of c, total.
TEST(ToolBatch, WarningsNameTheirFileAndFollowItsSummaryInTheOrderOfTheInputs) {
    ScratchFolder folder;
    writeSound(folder.file("a.wav"), tones(44100, 1));
    writeSound(folder.file("quiet.wav"), monoSound(44100, 44100, 0.001f));
    writeSound(folder.file("c.wav"), tones(44100, 1));
    // None of these nested folders exists at first. The second pass finds them there with the
    // first pass's files in them and must succeed as well.
    const std::string outputs = folder.file("made/for/echoes");
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        ToolResult batch = batchThroughOnePipe({"render", folder.file("a.wav"), folder.file("quiet.wav"),
                                                folder.file("c.wav"), "--output-dir", outputs, "--jobs", jobs});
        ASSERT_EQ(batch.exitCode, 0) << batch.out;
        std::size_t a = batch.out.find("a.wav -> ");
        std::size_t quiet = batch.out.find("quiet.wav -> ");
        std::size_t warning = batch.out.find("pulsetrail: warning: " + folder.file("quiet.wav") + ": no onset fired");
        std::size_t c = batch.out.find("c.wav -> ");
        std::size_t total = batch.out.find("pulsetrail: 3 files rendered into " + outputs);
        ASSERT_NE(total, std::string::npos) << batch.out;
        EXPECT_LT(a, quiet) << batch.out;
        EXPECT_LT(quiet, warning) << batch.out;
        EXPECT_LT(warning, c) << batch.out;
        EXPECT_LT(c, total) << batch.out;
        // --output-dir made the folders it needed.
        EXPECT_EQ(readSound(outputs + "/a.wav").sampleRate, 44100);
    }
}

// One file succeeds and one fails under --quiet. The comparison is with the whole text of both
// streams, so a summary, a total or a warning for either file would break it.
TEST(ToolBatch, QuietSaysNothingButFailures) {
    ScratchFolder folder;
    grooves::LoopRecipe recipe;
    // The drums need a steady beat long enough to be measured, because this render asks for
    // tempo=auto.
    recipe.seconds = 8.0;
    grooves::Loop loop = grooves::makeLoop(grooves::kRock, grooves::synthesisedKit(0, 44100), recipe);
    Sound drums;
    drums.sampleRate = loop.sampleRate;
    drums.channels = loop.channels;
    drums.samples = loop.samples;
    writeSound(folder.file("a.wav"), drums);
    writeSound(folder.file("quiet.wav"), monoSound(44100, 44100, 0.001f));
    ToolResult quiet = batchThroughOnePipe({"render", folder.file("a.wav"), folder.file("quiet.wav"), "--output-dir",
                                            folder.file("out"), "--quiet", "--set", "tempo=auto"});
    EXPECT_EQ(quiet.exitCode, 3);
    // The quiet file has no beat to take a tempo from: that failure is all there is to say.
    EXPECT_EQ(quiet.out, "pulsetrail: " + folder.file("quiet.wav") +
                             ": failed: tempo=auto: " + folder.file("quiet.wav") +
                             " has no steady beat to take a tempo from; give one with --set tempo=N\n");
}

// Two spellings of one path lead to the same output, as do a.wav and a.aiff once --format wav
// gives both the same extension. Writing into the inputs' own folder would replace a.wav itself.
// An unknown format and a missing input are refused in the same way.
TEST(ToolBatch, CollidingOutputsAreRefusedBeforeAnythingIsWritten) {
    ScratchFolder folder;
    writeSound(folder.file("a.wav"), tones(44100, 1));
    writeSound(folder.file("a.aiff"), tones(44100, 1));
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
        // No case below sets another code: all of them are errors of the command line, not
        // failures of a file.
        int exitCode = 2;
    } cases[] = {
        {{folder.file("a.wav"), folder.file("./a.wav"), "--output-dir", folder.file("out")}, "would both be written"},
        {{folder.file("a.wav"), folder.file("a.aiff"), "--output-dir", folder.file("out"), "--format", "wav"},
         "would both be written"},
        {{folder.file("a.wav"), "--output-dir", folder.file(".")}, "would overwrite the input"},
        {{folder.file("a.wav"), "--output-dir", folder.file("out"), "--format", "xyz"}, "xyz"},
        {{"--output-dir", folder.file("out")}, "at least one INPUT"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"render"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // No settings are added, just the plug-in path, so the refusal comes from the case's own
        // arguments.
        ToolResult result = runTool(with(arguments, {}));
        EXPECT_EQ(result.exitCode, c.exitCode) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
    // The two inputs are all the folder holds after every case, so not even the output folder was
    // made.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.aiff", "a.wav"}));
}

}  // namespace

// The output keeps the input's sample format unless --bits says otherwise,
// as near as the output's container holds it.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

// Renders a short file for each row of a table and compares the format of what was written with
// the format the row expects. A row fixes the input's name and format, the output's name and any
// extra options. The output's container follows its file name, while its sample format comes from
// the input or from --bits. The single test walks the table and gives each row a scratch folder of
// its own.
struct FormatCase {
    const char* what;
    const char* input;
    // In libsndfile a format is the container's bits joined with those of the sample format, so
    // one int describes both and one comparison checks both.
    int inputFormat;
    const char* output;
    // Added after the common arguments; an empty list leaves the choice to the input's format.
    std::vector<std::string> options;
    int outputFormat;
};

// Three rows expect a format other than the input's without --bits: 8 bits widen to 16, 32-bit
// integers become floats, and floats going into FLAC, which stores integers only, become 24 bits.
const FormatCase kFormatCases[] = {
    {"16 bits in, 16 out", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"8 bits in, 16 out", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"24 bits in, 24 out",
     "in.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_24,
     "out.aiff",
     {},
     SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    {"floats in, floats out",
     "in.wav",
     SF_FORMAT_WAV | SF_FORMAT_FLOAT,
     "out.caf",
     {},
     SF_FORMAT_CAF | SF_FORMAT_FLOAT},
    {"32-bit integers in, floats out",
     "in.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_32,
     "out.w64",
     {},
     SF_FORMAT_W64 | SF_FORMAT_FLOAT},
    {"16-bit FLAC in, 16 out",
     "in.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
     "out.flac",
     {},
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"floats into FLAC take 24 bits",
     "in.wav",
     SF_FORMAT_WAV | SF_FORMAT_FLOAT,
     "out.flac",
     {},
     SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"--bits chooses",
     "in.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_16,
     "out.wav",
     {"--bits", "32f"},
     SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"--bits chooses for FLAC",
     "in.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_24,
     "out.flac",
     {"--bits", "16"},
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
};

TEST(ToolOutputFormat, TheSampleFormatFollowsTheInputUnlessChosen) {
    for (const FormatCase& formatCase : kFormatCases) {
        SCOPED_TRACE(formatCase.what);
        // Made inside the loop because rows reuse names such as in.wav and out.wav; an output left
        // by an earlier row could otherwise be mistaken for this one's.
        ScratchFolder folder;
        Sound input = monoSound(44100, 8192, 0.25f);
        writeSound(folder.file(formatCase.input), input, formatCase.inputFormat);
        std::vector<std::string> arguments{"render",   folder.file(formatCase.input), folder.file(formatCase.output),
                                           "--plugin", PULSETRAIL_PLUGIN_PATH,        "--quiet"};
        arguments.insert(arguments.end(), formatCase.options.begin(), formatCase.options.end());
        ToolResult result = runTool(arguments);
        // Ends the whole test, not just this row, since there may be no output to read.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(soundFormatOf(folder.file(formatCase.output)), formatCase.outputFormat);
    }
}

}  // namespace

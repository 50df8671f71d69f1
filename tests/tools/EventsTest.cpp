// --events: the onsets and taps of a render as a CSV or JSON file, for
// scripts and for checking a render without looking at it: each tap where
// the output has it, with its step, gain and pan; each onset with its block's
// level against the threshold; in the samples of the input's own rate.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

struct Row {
    std::string kind;
    double seconds = 0.0;
    long sample = 0;
    std::string step, gain, pan, level, threshold;
};

std::vector<Row> csvRows(const std::string& text, std::string& header) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::getline(lines, header);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        fields.resize(8);
        rows.push_back({fields[0], std::stod(fields[1]), std::stol(fields[2]), fields[3], fields[4], fields[5],
                        fields[6], fields[7]});
    }
    return rows;
}

TEST(ToolEvents, TheOnsetsAndTapsOfARenderAsTheOutputHasThem) {
    // The plug-in runs at the input's own rate: at every rate the onset is the
    // click's block and each tap is where the output's edge is, to the sample.
    for (int rate : {44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        ScratchFolder folder;
        Sound click = monoSound(rate, 2 * rate);
        const long onset = 10 * 512;
        for (long i = 0; i < 128; ++i) click.samples[static_cast<std::size_t>(onset + i)] = 0.5f;
        writeSound(folder.file("click.wav"), click);
        std::vector<std::string> arguments{"render",
                                           folder.file("click.wav"),
                                           folder.file("out.wav"),
                                           "--plugin",
                                           PULSETRAIL_PLUGIN_PATH,
                                           "--wet-only",
                                           "--set",
                                           "steps=.x.x............",
                                           "--set",
                                           "volume2=0.5",
                                           "--set",
                                           "pan4=L60",
                                           "--set",
                                           "feedback=0",
                                           "--set",
                                           "sample-time=0.1",
                                           "--events",
                                           folder.file("events.csv")};
        ToolResult result = runTool(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(
            result.out.find("pulsetrail: events of the render -> " + folder.file("events.csv") + " (1 onset, 2 taps)"),
            std::string::npos)
            << result.out;
        std::string header;
        std::vector<Row> rows = csvRows(contentsOf(folder.file("events.csv")), header);
        EXPECT_EQ(header, "kind,seconds,sample,step,gain,pan,level,threshold");
        ASSERT_EQ(rows.size(), 3u) << contentsOf(folder.file("events.csv"));
        // The onset: the block of the click, which sums to 64 against 28 + 400 x the sensitivity.
        EXPECT_EQ(rows[0].kind, "onset");
        EXPECT_EQ(rows[0].sample, onset);
        EXPECT_EQ(rows[0].level, "64");
        EXPECT_EQ(rows[0].threshold, "36");
        // The taps where the output has them, in time order.
        std::vector<long> edges = risingEdges(readSound(folder.file("out.wav")), 0, 0.01f, 1000);
        ASSERT_EQ(edges.size(), 2u);
        EXPECT_EQ(rows[1].kind, "tap");
        EXPECT_EQ(rows[1].step, "2");
        EXPECT_EQ(rows[1].gain, "0.5");
        EXPECT_EQ(rows[1].pan, "0.5");
        EXPECT_EQ(rows[1].sample, edges[0]);
        EXPECT_EQ(rows[2].step, "4");
        EXPECT_EQ(rows[2].pan, "0.196969703");
        EXPECT_EQ(rows[2].sample, edges[1]);
        EXPECT_NEAR(rows[2].seconds, static_cast<double>(rows[2].sample) / rate, 1.0 / rate);

        // The same as JSON.
        arguments.back() = folder.file("events.json");
        ASSERT_EQ(runTool(arguments).exitCode, 0);
        const std::string json = contentsOf(folder.file("events.json"));
        char onsetLine[160];
        std::snprintf(onsetLine, sizeof onsetLine, "\"sample\": %ld, \"level\": %s, \"threshold\": 36}", rows[0].sample,
                      rows[0].level.c_str());
        EXPECT_EQ(json.rfind("{\n  \"sampleRate\": " + std::to_string(rate) + ",\n  \"onsets\": [\n", 0), 0u) << json;
        EXPECT_NE(json.find(onsetLine), std::string::npos) << json;
        // Step 4 at program 0's volume, 0.51.
        EXPECT_NE(json.find("\"step\": 4, \"gain\": 0.50999999, \"pan\": 0.196969703}\n  ]\n}\n"), std::string::npos)
            << json;
    }
}

TEST(ToolEvents, AnEventFileIsACsvOrAJsonOfOneRender) {
    ScratchFolder folder;
    writeSound(folder.file("in.wav"), monoSound(44100, 44100, 0.1f));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"render", folder.file("in.wav"), folder.file("out.wav"), "--events",
                                   folder.file("events.txt")},
          std::vector<std::string>{"render", folder.file("in.wav"), "--output-dir", folder.file("out"), "--events",
                                   folder.file("events.csv")}}) {
        std::vector<std::string> withPlugin = arguments;
        withPlugin.insert(withPlugin.end(), {"--plugin", PULSETRAIL_PLUGIN_PATH});
        ToolResult result = runTool(withPlugin);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("--events"), std::string::npos) << result.err;
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.wav"});
}

}  // namespace

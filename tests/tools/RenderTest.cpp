// Renders generated sounds through the built tool and checks where the
// plug-in's taps land, how the dry signal is passed, and that the tool's
// processing is exactly that of the plug-in called directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/PluginLibrary.h"
#include "tests/support/RecordingHost.h"
#include "tests/tools/ToolRun.h"

namespace {

// Places bursts or noise hits at known samples, renders them through runTool and reads the written
// file back to compare tap positions, levels and length. Taps are counted from the start of the
// block holding the burst, so the click tests put each burst on a multiple of 512 samples as the
// engine receives it. The bit-exact test takes a second path: renderDirectly drives the plug-in
// with the same settings in the same order, and both results must match. Each test gets its own
// folder from the fixture, so it has to write its input before it calls render.
constexpr long kBlock = 512;
// One half is exact in binary, so a tap's level can be compared with kBurst * 0.51f for equality,
// without a tolerance.
constexpr float kBurst = 0.5f;

// A burst of 128 samples at 0.5 sums to 64 in its block: above the onset level
// of program 0's sensitivity (28 + 400 x 0.02 = 36).
Sound clickFile(int rate, long frames, long burstAt) {
    Sound sound = monoSound(rate, frames);
    // Nothing checks the range here: burstAt + 128 must not exceed frames.
    for (long i = 0; i < 128; ++i) sound.samples[static_cast<std::size_t>(burstAt + i)] = kBurst;
    return sound;
}

// Decaying noise hits of a quarter second each: onsets, captures and re-arming.
Sound hitsFile(int channels, long frames, int rate = 44100) {
    Sound sound;
    sound.sampleRate = rate;
    sound.channels = channels;
    sound.samples.resize(static_cast<std::size_t>(frames * channels));
    unsigned state = 12345;
    for (long i = 0; i < frames; ++i) {
        double envelope = std::exp(-static_cast<double>(i % 11025) / 900.0);
        for (int c = 0; c < channels; ++c) {
            state = state * 1664525u + 1013904223u;
            float noise = static_cast<float>((state >> 8) / 8388608.0 - 1.0);
            sound.samples[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(0.8 * envelope * noise);
        }
    }
    return sound;
}

// Steps 1..15 at 120 BPM: a sixteenth is an eighth of a second.
std::vector<long> sixteenthsAfter(long onset, int rate) {
    std::vector<long> positions;
    for (int j = 1; j <= 15; ++j) positions.push_back(onset + static_cast<long>(std::floor(j * rate / 8.0)));
    return positions;
}

class ToolRender : public ::testing::Test {
protected:
    ToolResult render(const std::string& input, const std::string& output, std::vector<std::string> options) {
        std::vector<std::string> arguments{"render", folder.file(input), folder.file(output), "--plugin",
                                           PULSETRAIL_PLUGIN_PATH};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ToolResult result = runTool(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result;
    }
    void processesAsThePluginCalledDirectly(int rate);
    ScratchFolder folder;
};

TEST_F(ToolRender, EveryStepSoundsItsSixteenthsAfterTheOnsetBlock) {
    // The detector judges five blocks before it can fire; the burst starts block 10.
    const long onset = 10 * kBlock;
    writeSound(folder.file("click.wav"), clickFile(44100, 2 * 44100, onset));
    render("click.wav", "taps.wav",
           {"--wet-only", "--set", "steps=xxxxxxxxxxxxxxxx", "--set", "feedback=0", "--set", "sample-time=0.1"});
    Sound out = readSound(folder.file("taps.wav"));
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.sampleRate, 44100);
    std::vector<long> expected = sixteenthsAfter(onset, 44100);
    // Step 0, a bar later, has the gain feedback x volume: 0 here, so silent.
    EXPECT_EQ(risingEdges(out, 0, 0.1f, 1000), expected);
    EXPECT_EQ(risingEdges(out, 1, 0.1f, 1000), expected);
    // Each tap replays the burst at its step's volume (0.51 in program 0), at
    // full level on both sides in the centre, and nothing else sounds.
    EXPECT_EQ(out.at(expected[0], 0), kBurst * 0.51f);
    EXPECT_EQ(out.at(expected[14] + 127, 1), kBurst * 0.51f);
    EXPECT_EQ(out.at(expected[14] + 128, 1), 0.0f);
}

TEST_F(ToolRender, StepOneSoundsABarLaterScaledByFeedbackAndVolume) {
    const long onset = 10 * kBlock;
    // The input lasts one second, 44100 frames, while the tap is due at 5120 + 88200 = 93320, so
    // it is heard only because the render goes on past the end of the input.
    writeSound(folder.file("click.wav"), clickFile(44100, 44100, onset));
    render("click.wav", "bar.wav",
           {"--wet-only", "--set", "steps=x...............", "--set", "feedback=0.5", "--set", "volume1=0.8", "--set",
            "pan1=R99", "--set", "step-length=1/4"});
    Sound out = readSound(folder.file("bar.wav"));
    // The tap at a bar (88200 at 120 BPM), then its echoes every quarter
    // (22050), halving, until they fall below the level looked for.
    const long bar = onset + 88200;
    // The first tap is 0.5 x 0.5 x 0.8 = 0.2 and its echoes are 0.1, 0.05, 0.025 and 0.0125. The
    // next would be 0.00625, under the 0.01 looked for, which leaves five edges.
    EXPECT_EQ(risingEdges(out, 1, 0.01f, 1000),
              (std::vector<long>{bar, bar + 22050, bar + 2 * 22050, bar + 3 * 22050, bar + 4 * 22050}));
    EXPECT_FLOAT_EQ(out.at(bar, 1), kBurst * (0.5f * 0.8f));
    EXPECT_FLOAT_EQ(out.at(bar + 22050, 1), 0.5f * kBurst * (0.5f * 0.8f));
    // Panned hard right: nothing on the left.
    EXPECT_TRUE(risingEdges(out, 0, 0.0f, 1).empty());
    // The tail runs until the echo has stayed below -90 dBFS for a bar.
    EXPECT_GT(out.frames(), bar + 22050);
    EXPECT_LT(out.frames(), 44100 + 60 * 44100);
    float last = std::fabs(out.at(out.frames() - 1, 1));
    // -90 dBFS is about 3.16e-5, and the bound sits just below it. The file has to end on a sample
    // that is still this loud, so the quiet bar that ends the tail is not part of the output.
    EXPECT_GT(last, 3.1e-5f);
}

TEST_F(ToolRender, DryPlusWetIsTheDryStereoInputPlusTheWetOnlyRender) {
    // The 77 extra frames make the length 132377, which is 258 blocks of 512 and 281 samples, so
    // the input ends inside a block.
    Sound input = hitsFile(2, 3 * 44100 + 77);
    writeSound(folder.file("hits.wav"), input);
    std::vector<std::string> settings{"--set", "steps=x.x.x...x...x..x", "--set", "sensitivity=0.1",
                                      "--set", "sample-time=0.2",        "--set", "pan3=L40"};
    render("hits.wav", "mix.wav", settings);
    // The second render reuses the same list with one option added, so the two files differ by the
    // dry signal alone.
    settings.push_back("--wet-only");
    render("hits.wav", "wet.wav", settings);
    Sound mix = readSound(folder.file("mix.wav"));
    Sound wet = readSound(folder.file("wet.wav"));
    ASSERT_EQ(mix.frames(), wet.frames());
    ASSERT_GT(mix.frames(), input.frames());
    double wetEnergy = 0.0;
    for (long frame = 0; frame < mix.frames(); ++frame) {
        for (int c = 0; c < 2; ++c) {
            // Past the end of the input the dry part counts as silence, and the mix must equal the
            // echo.
            float dry = frame < input.frames() ? input.at(frame, c) : 0.0f;
            ASSERT_NEAR(mix.at(frame, c), dry + wet.at(frame, c), 1e-6f) << "frame " << frame << " channel " << c;
            wetEnergy += static_cast<double>(wet.at(frame, c)) * wet.at(frame, c);
        }
    }
    // With a silent echo the comparison above would hold for a plain copy of the input, so the wet
    // render must carry real energy.
    EXPECT_GT(wetEnergy, 1.0);
}

TEST_F(ToolRender, A48kHzFileKeepsTheTempoInItsOwnSamples) {
    const long onset = 160 * kBlock;  // the burst starts a block
    writeSound(folder.file("click48.wav"), clickFile(48000, 4 * 48000, onset));
    ToolResult result = render("click48.wav", "out.wav",
                               {"--wet-only", "--set", "steps=.xxxxxxxxxxxxxxx", "--set", "feedback=0", "--set",
                                "sample-time=0.1", "--tail", "0"});
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("(4.000 s at 48000 Hz)"), std::string::npos) << result.out;
    Sound out = readSound(folder.file("out.wav"));
    EXPECT_EQ(out.sampleRate, 48000);
    EXPECT_EQ(out.frames(), 4 * 48000);
    EXPECT_EQ(risingEdges(out, 0, 0.1f, 1000), sixteenthsAfter(onset, 48000));
    // Sample for sample the burst at the step's volume: nothing was converted.
    for (long i = 0; i < 128; ++i) ASSERT_EQ(out.at(onset + 6000 + i, 0), kBurst * 0.51f) << i;
}

// A parameter write before the first block that starts at or after `frame`.
struct BlockWrite {
    long frame;
    int index;
    float value;
};

// A host that calls the plug-in directly, block by block, as the tool should.
// The plug-in as a host drives it, from the input's first sample, or after
// `silentBlocks` blocks of silence whose output is dropped.
std::vector<float> renderDirectly(const Sound& input, long frames, long block, int program,
                                  const std::vector<std::pair<int, float>>& settings, long silentBlocks = 0,
                                  const std::vector<BlockWrite>& changes = {}) {
    const auto rate = static_cast<float>(input.sampleRate);
    PluginLibrary library;
    EXPECT_TRUE(library.loaded()) << library.error();
    RecordingHost host;
    AEffect* effect = library.entry()(RecordingHost::callback);
    EXPECT_NE(effect, nullptr);
    if (effect == nullptr) return {};
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
    for (auto [index, value] : settings) effect->setParameter(effect, index, value);
    effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> in(static_cast<std::size_t>(block));
    std::vector<float> left(static_cast<std::size_t>(block));
    std::vector<float> right(static_cast<std::size_t>(block));
    std::vector<float> out;
    for (long start = -silentBlocks * block; start < frames; start += block) {
        for (const BlockWrite& change : changes)
            if (change.frame <= start && change.frame > start - block)
                effect->setParameter(effect, change.index, change.value);
        for (long i = 0; i < block; ++i) {
            long frame = start + i;
            in[static_cast<std::size_t>(i)] = frame >= 0 && frame < input.frames() ? input.at(frame, 0) : 0.0f;
            left[static_cast<std::size_t>(i)] = in[static_cast<std::size_t>(i)];
            right[static_cast<std::size_t>(i)] = in[static_cast<std::size_t>(i)];
        }
        float* inputs[] = {in.data()};
        float* outputs[] = {left.data(), right.data()};
        effect->process(effect, inputs, outputs, static_cast<std::int32_t>(block));
        if (start < 0) continue;
        for (long i = 0; i < block; ++i) {
            out.push_back(left[static_cast<std::size_t>(i)]);
            out.push_back(right[static_cast<std::size_t>(i)]);
        }
    }
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    out.resize(static_cast<std::size_t>(2 * frames));
    return out;
}

// The tool's default: five silent blocks before the input, their output dropped.
constexpr long kPrerollBlocks = 5;

// Changes during the render land where a host's automation puts them: before
// the first block that starts at or after their time, in the order given.
TEST_F(ToolRender, TimedSettingsChangeTheBlockAtOrAfterTheirTime) {
    Sound input = hitsFile(1, 3 * 44100);
    writeSound(folder.file("hits.wav"), input);
    const long block = 300;
    render("hits.wav", "tool.wav",
           {"--block", std::to_string(block), "--set", "steps=x...x.x...x.....", "--set", "51=0",
            // 22050 is inside the block from 21900; 44100 begins block 147.
            "--set-at", "0.5:feedback=0.9", "--set-at", "0.5:feedback=0.2", "--set-at", "1:steps=.x.x.x.x.x.x.x.x",
            "--set-at", "1.25:volume2=0.25", "--tail", "1"});
    Sound tool = readSound(folder.file("tool.wav"));
    std::vector<std::pair<int, float>> settings{{51, 0.0f}};
    const char* steps = "x...x.x...x.....";
    const char* later = ".x.x.x.x.x.x.x.x";
    for (int i = 0; i < 16; ++i) settings.push_back({i, steps[i] == 'x' ? 1.0f : 0.0f});
    std::vector<BlockWrite> changes{{22050, 52, 0.9f}, {22050, 52, 0.2f}};
    for (int i = 0; i < 16; ++i) changes.push_back({44100, i, later[i] == 'x' ? 1.0f : 0.0f});
    changes.push_back({55125, 18, 0.25f});
    std::vector<float> direct = renderDirectly(input, tool.frames(), block, 0, settings, kPrerollBlocks, changes);
    ASSERT_EQ(direct.size(), tool.samples.size());
    EXPECT_EQ(std::memcmp(direct.data(), tool.samples.data(), direct.size() * sizeof(float)), 0);
    // Without the changes it sounds otherwise.
    std::vector<float> fixed = renderDirectly(input, tool.frames(), block, 0, settings, kPrerollBlocks);
    EXPECT_NE(std::memcmp(fixed.data(), tool.samples.data(), fixed.size() * sizeof(float)), 0);
}

// By default five silent blocks go first, so that the detector's warm-up is
// over when the input starts; --no-preroll is a host that starts with the input.
TEST_F(ToolRender, ProcessesBitForBitAsThePluginCalledDirectly) {
    for (int rate : {44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        processesAsThePluginCalledDirectly(rate);
    }
}

void ToolRender::processesAsThePluginCalledDirectly(int rate) {
    // A hit on the very first sample: heard only after the silent blocks.
    Sound input = hitsFile(1, 2 * rate + 1234, rate);
    writeSound(folder.file("hits.wav"), input);
    const long block = 300;
    const std::vector<std::string> options{"--program", "3",
                                           "--block",   std::to_string(block),
                                           "--set",     "54=133.3",
                                           "--set",     "52=0.7",
                                           "--set",     "53=0.1",
                                           "--set",     "51=0.05",
                                           "--set",     "steps=x.xx..x.xxx..x.x",
                                           "--set",     "56=0.41",
                                           "--set",     "55=0.6",
                                           "--set",     "21=0.2",
                                           "--set",     "30=0.9"};
    std::vector<std::pair<int, float>> settings{{54, 133.3f}, {52, 0.7f}, {53, 0.1f}, {51, 0.05f}};
    const char* steps = "x.xx..x.xxx..x.x";
    for (int i = 0; i < 16; ++i) settings.push_back({i, steps[i] == 'x' ? 1.0f : 0.0f});
    settings.insert(settings.end(), {{56, 0.41f}, {55, 0.6f}, {21, 0.2f}, {30, 0.9f}});
    for (long silentBlocks : {kPrerollBlocks, 0L}) {
        SCOPED_TRACE(silentBlocks);
        std::vector<std::string> arguments = options;
        if (silentBlocks == 0) arguments.push_back("--no-preroll");
        render("hits.wav", "tool.wav", arguments);
        Sound tool = readSound(folder.file("tool.wav"));
        ASSERT_GT(tool.frames(), input.frames());
        std::vector<float> direct = renderDirectly(input, tool.frames(), block, 3, settings, silentBlocks);
        ASSERT_EQ(direct.size(), tool.samples.size());
        EXPECT_EQ(std::memcmp(direct.data(), tool.samples.data(), direct.size() * sizeof(float)), 0);
    }
}

TEST_F(ToolRender, DemoRendersTheLoopWithItsEchoes) {
    ToolResult result = runTool({"demo", folder.file("demo.wav"), "--plugin", PULSETRAIL_PLUGIN_PATH});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("120 BPM"), std::string::npos) << result.out;
    Sound demo = readSound(folder.file("demo.wav"));
    // A sixteenth of lead-in and four bars; what follows is the echo alone.
    const long loop = 5512 + 4 * 88200;
    ASSERT_GT(demo.frames(), loop + 44100);
    double tail = 0.0;
    for (long frame = loop; frame < loop + 44100; ++frame)
        tail += std::fabs(demo.at(frame, 0)) + std::fabs(demo.at(frame, 1));
    // The sum covers 88200 values, so 100 asks for a mean level of a little over 0.001 in the
    // second after the loop.
    EXPECT_GT(tail, 100.0);
}

}  // namespace

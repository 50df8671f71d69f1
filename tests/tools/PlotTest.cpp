// The picture of a render: it shows the waves and marks the onset and every
// tap where the plug-in's own output has them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

// Checks the tool's plot by rendering a click, decoding the PNG into plain pixels and looking for
// the mark colours along single rows. The columns found are compared with positions worked out
// from the click's known start and from the edges in the rendered sound, so the picture is
// measured against the audio and not against a stored image. Pixels lie row after row from the top
// left, and the lookup drops the top byte, which the colour helpers depend on. A second test
// covers plot requests that are refused.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFF; }
};

Picture load(const std::string& path) {
    Picture picture;
    // Cairo returns a surface in an error state rather than null when the file cannot be read, so
    // it can be destroyed either way. The picture then stays 0 by 0 and the size checks fail.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows start `stride` bytes apart, which may be more than four bytes per pixel times the
        // width.
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    cairo_surface_destroy(surface);
    return picture;
}

// Has no mask of its own: a colour with its top byte still set would give a value far above 255.
int red(std::uint32_t c) { return static_cast<int>(c >> 16); }
int green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
// The margins reject greys, whose channels are equal; 200, 60, 50 passes, as 200 exceeds both 140
// and 130.
bool reddish(std::uint32_t c) { return red(c) > green(c) + 80 && red(c) > blue(c) + 80; }
bool greenish(std::uint32_t c) { return green(c) > red(c) + 40 && green(c) > blue(c) + 30; }

TEST(ToolPlot, ThePictureMarksTheOnsetAndEachTapWhereTheOutputHasThem) {
    ScratchFolder folder;
    Sound click = monoSound(44100, 2 * 44100);
    const long onset = 10 * 512;
    for (long i = 0; i < 128; ++i) click.samples[static_cast<std::size_t>(onset + i)] = 0.5f;
    writeSound(folder.file("click.wav"), click);
    // With --wet-only and no feedback, the output should hold one edge for each of the 15 `x`
    // steps and none for the click itself, so edges and taps pair up by index.
    ToolResult result = runTool({"render", folder.file("click.wav"), folder.file("out.wav"), "--plugin",
                                 PULSETRAIL_PLUGIN_PATH, "--wet-only", "--set", "steps=.xxxxxxxxxxxxxxx", "--set",
                                 "feedback=0", "--set", "sample-time=0.1", "--plot", folder.file("out.png")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("(1 onset, 15 taps)"), std::string::npos) << result.out;

    Picture picture = load(folder.file("out.png"));
    ASSERT_GE(picture.width, 1200);
    ASSERT_GT(picture.height, 400);
    // Where the taps really start: the plug-in's output.
    Sound out = readSound(folder.file("out.wav"));
    std::vector<long> starts = risingEdges(out, 0, 0.1f, 1000);
    ASSERT_EQ(starts.size(), 15u);
    // The columns that hold a mark's colour, along one row through the lanes.
    auto columns = [&](int y, bool (*colour)(std::uint32_t)) {
        std::vector<int> found;
        for (int x = 0; x < picture.width; ++x)
            if (colour(picture.at(x, y)) && (found.empty() || x > found.back() + 1)) found.push_back(x);
        return found;
    };
    const double seconds = static_cast<double>(out.frames()) / 44100.0;
    const double left = 84.0;
    // Pixels per second between a left margin of 84 and a right one of 16. A picture 1200 wide
    // showing 4 seconds has 275, which puts the onset at 0.116 s near column 116.
    const double perSecond = (picture.width - left - 16.0) / seconds;
    std::vector<int> onsets = columns(picture.height / 5, reddish);
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_NEAR(onsets[0], left + onset / 44100.0 * perSecond, 1.5);
    // Near the top of the right output's lane, above its waves.
    std::vector<int> taps = columns(static_cast<int>(picture.height * 0.685), greenish);
    ASSERT_EQ(taps.size(), 15u);
    for (std::size_t i = 0; i < taps.size(); ++i)
        EXPECT_NEAR(taps[i], left + starts[i] / 44100.0 * perSecond, 1.5) << "tap " << i;
}

TEST(ToolPlot, ThePlotIsAPngOfASingleRender) {
    ScratchFolder folder;
    Sound quiet = monoSound(44100, 4410);
    writeSound(folder.file("quiet.wav"), quiet);
    ToolResult jpeg =
        runTool({"render", folder.file("quiet.wav"), folder.file("out.wav"), "--plot", folder.file("x.jpg")});
    EXPECT_EQ(jpeg.exitCode, 2);
    ToolResult batch = runTool(
        {"render", folder.file("quiet.wav"), "--output-dir", folder.file("all"), "--plot", folder.file("x.png")});
    EXPECT_EQ(batch.exitCode, 2);
    // Just the input is left: no sound, no picture and no `all` folder.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"quiet.wav"});
}

}  // namespace

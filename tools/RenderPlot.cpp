/*
 * Draws a render as one PNG page: the input and both output channels as waves over a common time
 * axis, with bars, onsets and taps marked. While the render runs, engineBlock and outputFrames
 * feed samples into envelopes that keep only the lowest and highest value of each stretch.
 * Afterwards save picks the time span, paints the lanes and then the marks over them, and hands
 * the finished surface to writePng. The drawing helpers share one cairo context, whose colour and
 * line width carry over from one to the next.
 */
#include "tools/RenderPlot.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/ParameterTable.h"
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace {

// Envelopes keep at most this many stretches; past it, neighbours merge, so a
// long file costs no more memory than a short one.
constexpr std::size_t kMostBuckets = 1 << 16;
// Page and margins in pixels. They leave a plot 1600 - 84 - 16 = 1500 wide; the left margin holds
// the lane names, the top one the title, legend and bar numbers, the bottom one the seconds.
constexpr int kWidth = 1600;
constexpr int kHeight = 760;
constexpr double kLeft = 84.0;
constexpr double kRight = 16.0;
constexpr double kTop = 64.0;
constexpr double kBottom = 44.0;
constexpr double kLaneGap = 14.0;

struct Colour {
    double r, g, b;
};
constexpr Colour kInk{0.15, 0.15, 0.18};
constexpr Colour kGrid{0.80, 0.82, 0.88};
constexpr Colour kLane{0.96, 0.96, 0.97};
constexpr Colour kInputWave{0.30, 0.30, 0.34};
constexpr Colour kLeftWave{0.12, 0.37, 0.75};
constexpr Colour kRightWave{0.70, 0.30, 0.10};
constexpr Colour kOnset{0.85, 0.05, 0.10};
constexpr Colour kTap{0.10, 0.55, 0.25};

// The editor's typeface, straight from its file, so that the picture looks
// the same wherever it is drawn.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Cairo calls this when the last reference to the typeface goes; the FreeType face has to live
// until then.
void destroyFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// A new reference to the typeface, or null when the file is missing; cairo
// then falls back to its own choice.
cairo_font_face_t* editorTypeface() {
    // Set up once and kept for later calls. After a failure it is null again, so the next call
    // makes a new attempt.
    static FT_Library library = nullptr;
    if (library == nullptr && FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, kFontFile, 0, &face) != 0) return nullptr;
    // Cairo tells user data apart by the key's address, so the key is static; its contents don't
    // matter.
    static const cairo_user_data_key_t key{};
    cairo_font_face_t* typeface = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_set_user_data(typeface, &key, face, destroyFace) != CAIRO_STATUS_SUCCESS) {
        // The face was not attached, so destroyFace will not run for it and it is released by
        // hand, after the typeface that uses it.
        cairo_font_face_destroy(typeface);
        FT_Done_Face(face);
        return nullptr;
    }
    return typeface;
}

void use(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// x is the left edge, or the middle if centred; y is the baseline. The size is set before
// measuring because the extents depend on it. The context is left in colour c, so a caller that
// draws lines next must set its own colour again.
void text(cairo_t* cr, double x, double y, const std::string& words, double size, Colour c, bool centred = false) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    use(cr, c);
    cairo_move_to(cr, centred ? x - extents.x_advance / 2.0 : x, y);
    cairo_show_text(cr, words.c_str());
}

// The smallest step of the list that leaves at least `pixels` between ticks.
double niceStep(double seconds, double pixelsPerSecond, double pixels) {
    // With 10 s across 1500 pixels a second takes 150, so for 80 pixels 0.5 s is too tight (75)
    // and 1 s is chosen. Spans over 67500 s outgrow even the 3600 s step and get the whole span as
    // their step.
    static const double steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,  1,    2,
                                   5,     10,    15,    30,   60,   120,  300, 600, 1200, 1800, 3600};
    for (double step : steps)
        if (step * pixelsPerSecond >= pixels) return step;
    return seconds;
}

// The step, not the time, decides the format, so that neighbouring ticks never read the same and a
// whole axis looks alike: 120 s is "2:00" at a step of 60 and "120 s" at a step of 30.
std::string secondsText(double t, double step) {
    char buffer[32];
    if (step >= 60.0)
        std::snprintf(buffer, sizeof buffer, "%d:%02d", static_cast<int>(t) / 60, static_cast<int>(t) % 60);
    else if (step >= 1.0)
        std::snprintf(buffer, sizeof buffer, "%.0f s", t);
    else if (step >= 0.1)
        std::snprintf(buffer, sizeof buffer, "%.1f s", t);
    else if (step >= 0.01)
        std::snprintf(buffer, sizeof buffer, "%.2f s", t);
    else
        std::snprintf(buffer, sizeof buffer, "%.3f s", t);
    return buffer;
}

cairo_status_t writeToDescriptor(void* closure, const unsigned char* data, unsigned int length) {
    int descriptor = *static_cast<int*>(closure);
    while (length > 0) {
        ssize_t wrote = write(descriptor, data, length);
        // An interrupted write is tried again, and a short one goes on from where it stopped. A
        // write of zero bytes counts as an error, or the loop might never end.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return CAIRO_STATUS_WRITE_ERROR;
        data += wrote;
        length -= static_cast<unsigned int>(wrote);
    }
    return CAIRO_STATUS_SUCCESS;
}

// Where things go: the seconds shown across the plot, three lanes down it
// (the input, then the two outputs).
struct PlotArea {
    // The span must be above zero, as it is divided by here. width has to stay declared before
    // total and pixelsPerSecond, since members are initialised in the order of their declaration.
    // For 10 s, second 2 lies at 84 + 2 * 150 = 384.
    explicit PlotArea(double seconds) : total(seconds), pixelsPerSecond(width / total) {}
    double xOf(double seconds) const { return kLeft + seconds * pixelsPerSecond; }
    double laneTop(int lane) const { return kTop + lane * (laneHeight + kLaneGap); }
    double lanesBottom() const { return laneTop(2) + laneHeight; }

    const double width = kWidth - kLeft - kRight;
    // (760 - 64 - 44 - 28) / 3 = 208 pixels, which puts the lane tops at 64, 286 and 508 and the
    // lowest edge at 716.
    const double laneHeight = (kHeight - kTop - kBottom - 2 * kLaneGap) / 3.0;
    const double total;
    const double pixelsPerSecond;
};

// A white page in the editor's typeface.
cairo_t* blankPage(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    if (cairo_font_face_t* typeface = editorTypeface()) {
        cairo_set_font_face(cr, typeface);
        // The context holds its own reference by now, so this one is given back.
        cairo_font_face_destroy(typeface);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    return cr;
}

// Bars at the set tempo, numbered from 1, as many labelled as fit.
void drawBars(cairo_t* cr, const PlotArea& area, float tempo) {
    // Four beats of 60 / tempo seconds: 2 s at 120 BPM.
    const double bar = 240.0 / tempo;
    // Doubles until labels are 44 pixels apart. Over 120 s at 120 BPM a bar is 25 pixels wide, so
    // every second one is drawn: 1, 3, 5. The cap keeps the doubling within an int.
    int every = 1;
    while (every * bar * area.pixelsPerSecond < 44.0 && every < (1 << 20)) every *= 2;
    cairo_set_line_width(cr, 1.0);
    for (int n = 0; n * bar <= area.total; n += every) {
        // The half puts the line on the centre of a pixel column; on a whole number it would be
        // smeared over two columns.
        double x = std::floor(area.xOf(n * bar)) + 0.5;
        use(cr, kGrid);
        cairo_move_to(cr, x, kTop - 6);
        cairo_line_to(cr, x, area.lanesBottom());
        cairo_stroke(cr);
        text(cr, x, kTop - 10, n == 0 ? "bar 1" : std::to_string(n + 1), 11, kInk, n != 0);
    }
    char tempoText[48];
    std::snprintf(tempoText, sizeof tempoText, "bars at %.1f BPM", tempo);
    text(cr, kWidth - kRight - 110, 20, tempoText, 11, kInk);
}

// A lane's wave, each column from its stretch's lowest to highest sample, of
// the first `shown` frames.
void drawWave(cairo_t* cr, const PlotArea& area, double middle, const WaveEnvelope& e, std::int64_t shown, int rate) {
    auto yOf = [&](float v) {
        // Samples beyond full scale stop at the lane's edge, less a margin of 2 pixels, instead of
        // running into the next lane.
        double clamped = std::max(-1.0, std::min(1.0, static_cast<double>(v)));
        return middle - clamped * (area.laneHeight / 2.0 - 2.0);
    };
    for (int column = 0; column < static_cast<int>(area.width); ++column) {
        std::int64_t from = static_cast<std::int64_t>(column / area.pixelsPerSecond * rate);
        std::int64_t to = static_cast<std::int64_t>((column + 1) / area.pixelsPerSecond * rate);
        if (from >= shown) break;
        // A column covers at least one frame, even when a short file has fewer frames than
        // columns, and none past the shown ones.
        to = std::min(std::max(to, from + 1), shown);
        std::size_t first = static_cast<std::size_t>(from / e.bucket);
        // An empty envelope never gets this far: its shown count is 0 and the loop has ended, so
        // size() - 1 cannot wrap round.
        std::size_t last = std::min(static_cast<std::size_t>((to - 1) / e.bucket), e.low.size() - 1);
        float low = e.low[first];
        float high = e.high[first];
        for (std::size_t b = first + 1; b <= last; ++b) {
            low = std::min(low, e.low[b]);
            high = std::max(high, e.high[b]);
        }
        double x = kLeft + column + 0.5;
        double yHigh = yOf(high);
        double yLow = yOf(low);
        cairo_move_to(cr, x, yHigh - 0.5);
        // A bar is at least 2 pixels high, so silence still shows as a line.
        cairo_line_to(cr, x, std::max(yLow, yHigh + 1.0) + 0.5);
    }
    // One stroke for all columns, in the colour set by drawLane and the line width of 1 that
    // drawBars left.
    cairo_stroke(cr);
}

// A lane: its ground, its zero line, its name and its wave.
void drawLane(cairo_t* cr, const PlotArea& area, int lane, const char* name, Colour colour, const WaveEnvelope& wave,
              std::int64_t shown, int rate) {
    double top = area.laneTop(lane);
    double middle = top + area.laneHeight / 2.0;
    // The ground is opaque, so marks meant to lie over a wave must be drawn after its lane.
    use(cr, kLane);
    cairo_rectangle(cr, kLeft, top, area.width, area.laneHeight);
    cairo_fill(cr);
    use(cr, kGrid);
    cairo_move_to(cr, kLeft, middle + 0.5);
    cairo_line_to(cr, kLeft + area.width, middle + 0.5);
    cairo_stroke(cr);
    text(cr, 8, middle + 4, name, 12, kInk);
    use(cr, colour);
    drawWave(cr, area, middle, wave, shown, rate);
}

// Marks closer than a few pixels would hide the waves: they become ticks on
// the lanes' top edges, without numbers.
bool tooDense(std::size_t marks, const PlotArea& area) { return static_cast<double>(marks) > area.width / 8.0; }

// Taps: a line through the outputs at each start, its step number above, as
// many numbers as fit without overlapping.
void drawTaps(cairo_t* cr, const PlotArea& area, const std::vector<TapRecord>& taps, bool dense) {
    cairo_set_line_width(cr, 1.0);
    // The x of the last number in each of two rows. A number takes the first row with 16 pixels
    // free, or is left out: taps at 100, 108 and 112 go to the upper row, the lower row and
    // nowhere. This relies on the taps coming in time order.
    double lastLabel[2] = {-1e9, -1e9};
    for (const TapRecord& tap : taps) {
        // Taps are booked ahead, so some may start after the end of what is shown.
        if (tap.seconds > area.total) continue;
        double x = std::floor(area.xOf(tap.seconds)) + 0.5;
        use(cr, kTap, dense ? 0.9 : 0.7);
        for (int lane = 1; lane <= 2; ++lane) {
            // A full line from the top of lane 1 already crosses lane 2; only ticks are drawn in
            // each lane separately.
            if (!dense && lane == 2) break;
            cairo_move_to(cr, x, area.laneTop(lane));
            cairo_line_to(cr, x, dense ? area.laneTop(lane) + 7 : area.lanesBottom());
        }
        cairo_stroke(cr);
        if (dense) continue;
        for (int row = 0; row < 2; ++row) {
            if (x - lastLabel[row] < 16.0) continue;
            text(cr, x + 2, area.laneTop(1) + 11 + 11 * row, std::to_string(tap.step), 10, kTap);
            lastLabel[row] = x;
            break;
        }
    }
}

// Onsets: a line through every lane where the plug-in started listening.
void drawOnsets(cairo_t* cr, const PlotArea& area, const std::vector<OnsetRecord>& onsets, bool dense) {
    cairo_set_line_width(cr, 1.5);
    for (const OnsetRecord& onset : onsets) {
        double x = std::floor(area.xOf(onset.seconds)) + 0.5;
        use(cr, kOnset, 0.85);
        cairo_move_to(cr, x, area.laneTop(0));
        cairo_line_to(cr, x, dense ? area.laneTop(0) + 9 : area.lanesBottom());
        cairo_stroke(cr);
    }
}

// What the marks mean, or that there are none.
void drawLegend(cairo_t* cr, const PlotArea& area, bool reported, bool dense) {
    // This is about having a source of events at all: a render with one but without a single onset
    // still gets the coloured legend.
    if (!reported) {
        text(cr, kLeft + area.width - 330, 40, "the plug-in reports no onsets or taps", 11, kInk);
        return;
    }
    if (dense) text(cr, kLeft + area.width - 500, 40, "(too many marks for lines: ticks)", 11, kInk);
    text(cr, kLeft + area.width - 330, 40, "onset", 11, kOnset);
    text(cr, kLeft + area.width - 290, 40, "tap start, with its step number", 11, kTap);
}

// Seconds along the bottom.
void drawSecondsAxis(cairo_t* cr, const PlotArea& area) {
    double step = niceStep(area.total, area.pixelsPerSecond, 80.0);
    double axis = area.lanesBottom() + 6;
    use(cr, kInk);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, kLeft, axis + 0.5);
    cairo_line_to(cr, kLeft + area.width, axis + 0.5);
    cairo_stroke(cr);
    // Each position is multiplied out from n, so rounding errors don't add up, and the small
    // allowance keeps a tick that falls right on the end.
    for (long n = 0; n * step <= area.total + 1e-9; ++n) {
        double x = std::floor(area.xOf(n * step)) + 0.5;
        use(cr, kInk);
        cairo_move_to(cr, x, axis);
        cairo_line_to(cr, x, axis + 5);
        cairo_stroke(cr);
        text(cr, x, axis + 19, secondsText(n * step, step), 11, kInk, n != 0);
    }
}

// Writes the picture as a PNG, whole or not at all, and lets the surface go.
void writePng(cairo_surface_t* surface, const std::string& path) {
    cairo_surface_flush(surface);
    TemporaryOutput output(path);
    int descriptor = output.takeDescriptor();
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeToDescriptor, &descriptor);
    // Released before the status is looked at, so that the throw below cannot leak it.
    cairo_surface_destroy(surface);
    // Closing can report a write error that no earlier write showed, so its result counts too. In
    // that case errno supplies the message; otherwise cairo's status does.
    int closed = close(descriptor);
    if (status != CAIRO_STATUS_SUCCESS || closed != 0)
        throw ToolFailure(exitcode::kOutput,
                          "cannot write " + path + ": " +
                              (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : std::strerror(errno)));
    // Reached only once everything is written and closed; a failure throws before it.
    output.commit();
}

}  // namespace

// A new stretch opens whenever the previous one is full; until then the sample only widens the
// last stretch's range.
void WaveEnvelope::add(float value) {
    if (frames % bucket == 0) {
        low.push_back(value);
        high.push_back(value);
    } else {
        low.back() = std::min(low.back(), value);
        high.back() = std::max(high.back(), value);
    }
    ++frames;
    // Merging waits until the last stretch is full, so all stretches keep one length: 65536 of
    // them become 32768 of twice the frames. It works in place because entry i is written from 2i
    // and 2i + 1, which no earlier round has overwritten. Ranges -0.2..0.1 and -0.5..0.3 become
    // -0.5..0.3.
    if (frames % bucket == 0 && low.size() >= kMostBuckets) {
        for (std::size_t i = 0; i < low.size() / 2; ++i) {
            low[i] = std::min(low[2 * i], low[2 * i + 1]);
            high[i] = std::max(high[2 * i], high[2 * i + 1]);
        }
        low.resize(low.size() / 2);
        high.resize(high.size() / 2);
        bucket *= 2;
    }
}

// renderEvents may be null; otherwise it must still be alive when save is called. The negated
// comparison below also turns a NaN tempo into 50, which a plain "less than" would let through to
// the bar lines.
RenderPlot::RenderPlot(float bpm, const RenderEvents* renderEvents, int sampleRate)
    : events(renderEvents), rate(sampleRate), tempo(bpm) {
    // A tempo the plug-in would not take is drawn at its nearest.
    if (!(tempo >= 50.0f)) tempo = 50.0f;
    if (tempo > 250.0f) tempo = 250.0f;
}

void RenderPlot::engineBlock(const float* samples, std::int32_t frames) {
    // Frames before position 0 are lead-in silence and are counted but not drawn: from -100, a
    // block of 256 adds its last 156 samples.
    for (std::int32_t i = 0; i < frames; ++i)
        if (enginePosition + i >= 0) input.add(samples[i]);
    enginePosition += frames;
}

// frames counts stereo pairs, so twice as many floats are read.
void RenderPlot::outputFrames(const float* interleaved, std::int64_t frames) {
    for (std::int64_t i = 0; i < frames; ++i) {
        left.add(interleaved[2 * i]);
        right.add(interleaved[2 * i + 1]);
    }
}

void RenderPlot::save(const std::string& path, std::int64_t inputFramesRead, std::int64_t outputFramesWritten,
                      const std::string& title) const {
    // The renderer feeds silence past the input's end until the echo has died away.
    const std::int64_t inputShown = std::min(input.frames, inputFramesRead);
    const double inputSeconds = static_cast<double>(inputShown) / rate;
    // The envelopes also hold the quiet end that is cut off, so the written count limits what is
    // shown.
    const double outputSeconds = static_cast<double>(std::min(outputFramesWritten, left.frames)) / rate;
    // The longer of input and output sets the scale for all lanes. The floor of 1 ms keeps
    // PlotArea from dividing by zero when both are empty.
    const PlotArea area(std::max({inputSeconds, outputSeconds, 1e-3}));

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = blankPage(surface);
    text(cr, kLeft, 20, title, 14, kInk);
    drawBars(cr, area, tempo);
    drawLane(cr, area, 0, "input", kInputWave, input, inputShown, rate);
    drawLane(cr, area, 1, "output L", kLeftWave, left, std::min(outputFramesWritten, left.frames), rate);
    drawLane(cr, area, 2, "output R", kRightWave, right, std::min(outputFramesWritten, right.frames), rate);
    const std::vector<TapRecord> taps = events != nullptr ? events->taps() : std::vector<TapRecord>{};
    const std::vector<OnsetRecord> onsets = events != nullptr ? events->onsets() : std::vector<OnsetRecord>{};
    // Ticks replace lines above 1500 / 8 = 187.5 marks, so from 188 on, judged for taps and onsets
    // separately.
    const bool denseTaps = tooDense(taps.size(), area);
    const bool denseOnsets = tooDense(onsets.size(), area);
    drawTaps(cr, area, taps, denseTaps);
    // Onsets come after the taps, so that an onset stays visible where the two meet.
    drawOnsets(cr, area, onsets, denseOnsets);
    drawLegend(cr, area, events != nullptr, denseOnsets || denseTaps);
    drawSecondsAxis(cr, area);
    // The context goes first; writePng then releases the surface itself, so it must not be used
    // after that call.
    cairo_destroy(cr);
    writePng(surface, path);
}

/*
 * Turns the onsets and taps of a render into one text, CSV or JSON, and hands it to writeWholeFile
 * in a single piece. The ending of the path alone picks the format, and checkEventFileName refuses
 * any other ending. The CSV merges both lists by sample number, while the JSON keeps them as two
 * arrays beside the sample rate.
 */
#include "tools/EventFile.h"

#include <cstdio>

#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace {

// Only `text` is folded to lower case, so `end` has to be given in lower case: "take.CSV" matches
// ".csv".
bool endsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
    }
    return true;
}

// Nine significant digits are enough to read a float back exactly.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// Both lists have to come sorted by sample, since the merge compares only their heads.
std::string csvOf(const RenderEvents& events) {
    std::string text = "kind,seconds,sample,step,gain,pan,level,threshold\n";
    std::vector<OnsetRecord> onsets = events.onsets();
    std::vector<TapRecord> taps = events.taps();
    std::size_t o = 0;
    std::size_t t = 0;
    // One list in time order; an onset before the taps of the same sample.
    while (o < onsets.size() || t < taps.size()) {
        // The end test on taps comes first, so taps[t] is not read past the end. Onsets at 100 and
        // 300 with taps at 100 and 200 give onset 100, tap 100, tap 200, onset 300.
        if (t == taps.size() || (o < onsets.size() && onsets[o].sample <= taps[t].sample)) {
            const OnsetRecord& onset = onsets[o++];
            // Four commas after the sample leave step, gain and pan empty, so level lands in the
            // seventh column.
            text += "onset," + seconds(onset.seconds) + "," + std::to_string(onset.sample) + ",,,," +
                    number(onset.level) + "," + number(onset.threshold) + "\n";
        } else {
            const TapRecord& tap = taps[t++];
            text += "tap," + seconds(tap.seconds) + "," + std::to_string(tap.sample) + "," + std::to_string(tap.step) +
                    "," + number(tap.gain) + "," + number(tap.pan) + ",,\n";
        }
    }
    return text;
}

std::string jsonOf(const RenderEvents& events, int sampleRate) {
    std::string text = "{\n  \"sampleRate\": " + std::to_string(sampleRate) + ",\n  \"onsets\": [";
    std::vector<OnsetRecord> onsets = events.onsets();
    // The separator goes before each object, because JSON allows no comma after the last.
    for (std::size_t i = 0; i < onsets.size(); ++i)
        text += std::string(i == 0 ? "\n" : ",\n") + "    {\"seconds\": " + seconds(onsets[i].seconds) +
                ", \"sample\": " + std::to_string(onsets[i].sample) + ", \"level\": " + number(onsets[i].level) +
                ", \"threshold\": " + number(onsets[i].threshold) + "}";
    text += std::string(onsets.empty() ? "" : "\n  ") + "],\n  \"taps\": [";
    std::vector<TapRecord> taps = events.taps();
    for (std::size_t i = 0; i < taps.size(); ++i)
        text += std::string(i == 0 ? "\n" : ",\n") + "    {\"seconds\": " + seconds(taps[i].seconds) +
                ", \"sample\": " + std::to_string(taps[i].sample) + ", \"step\": " + std::to_string(taps[i].step) +
                ", \"gain\": " + number(taps[i].gain) + ", \"pan\": " + number(taps[i].pan) + "}";
    text += std::string(taps.empty() ? "" : "\n  ") + "]\n}\n";
    return text;
}

}  // namespace

void checkEventFileName(const std::string& path) {
    if (!endsWith(path, ".csv") && !endsWith(path, ".json"))
        throw ToolFailure(exitcode::kUsage, "render: --events " + path + ": the file is a .csv or a .json");
}

// Whatever does not end in .json is written as CSV, so the name has to pass checkEventFileName
// first.
void writeEventFile(const std::string& path, const RenderEvents& events, int sampleRate) {
    const std::string text = endsWith(path, ".json") ? jsonOf(events, sampleRate) : csvOf(events);
    writeWholeFile(path, text.data(), text.size());
}

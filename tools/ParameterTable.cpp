/*
 * Turns NAME=VALUE texts into parameter writes, and parameter values back into the texts the
 * editor shows. parseSetting normalizes the name, hands the text to the reader for that kind of
 * value and returns the index and value pairs to write: sixteen for a step pattern, one for the
 * other settings. The readers do not return errors; they throw a ToolFailure with the usage code,
 * so a setting is either taken whole or not at all. The list of names behind the suggestions joins
 * a short table of examples with the symbols of the parameter table.
 */
#include "tools/ParameterTable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "parameters/StepLengths.h"
#include "parameters/ValueScales.h"
#include "parameters/ValueTexts.h"
#include "tools/Suggestions.h"
#include "tools/ToolFailure.h"

namespace parameters {
namespace {

// The pattern must take exactly one double. A result longer than 63 characters is cut, not
// overrun.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The text the editor draws for the value, without its blanks.
std::string shownText(void (*write)(float, char*, std::size_t), float value) {
    char text[32];
    write(value, text, sizeof text);
    std::string shown;
    for (const char* c = text; *c != '\0'; ++c)
        if (*c != ' ') shown += *c;
    return shown;
}

// Brings typed names to the form settingKey gives: "Sample_Time" becomes "sample-time". The cast
// to unsigned char is needed because tolower is undefined for negative char values.
std::string lowercase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '_') c = '-';
    }
    return text;
}

// Being noreturn, this lets a reader that returns a value end in a call to it, and code after a
// failed check may rely on the check having passed.
[[noreturn]] void reject(const std::string& setting, const std::string& why) {
    throw ToolFailure(exitcode::kUsage, "--set " + setting + ": " + why);
}

[[noreturn]] void outOfRange(const std::string& setting, const std::string& range) {
    reject(setting, "out of range; valid: " + range);
}

// A finite number, the whole text; `percent` tells whether it ended in '%'.
bool parseNumber(std::string text, double& value, bool& percent) {
    percent = !text.empty() && text.back() == '%';
    if (percent) text.pop_back();
    // strtod would skip leading blanks by itself, so they are refused here. A lone "%" is empty by
    // now and fails as well.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old error would
    // otherwise fail a good number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The end check refuses trailing characters, as in "40x" or "40 %"; isfinite refuses "inf" and
    // "nan", which strtod accepts. On failure `value` may already have been overwritten, so
    // callers must look at the result first.
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(value);
}

// Takes digits only, so no sign, blank or decimal point; leading zeros are allowed and "07" is 7.
// The limit of six characters keeps strtol from overflowing. `value` is also set when the number
// lies outside low..high, and only the result tells the difference.
bool parseWholeNumber(const std::string& text, long low, long high, long& value) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

// A 0..top value, given plainly or as a percentage. The editor shows these
// values as 99 x the value (the shuffle adds 0.05), so N% is N/99: it reads
// back as N. The top shows as 99 (the shuffle's top, 0.99, as 98), so 100% (for
// the shuffle 99%) is the top, as is any N% past what the display can show.
// `displayed` false: N% is N/100 (the step length, which no box shows in percent).
float unitValue(const std::string& setting, const std::string& text, double top, bool displayed = true) {
    double value = 0.0;
    bool percent = false;
    double topPercent = top == 1.0 ? 100.0 : 99.0;
    std::string range =
        top == 1.0 ? "0..1 or 0%..100%" : "0.." + format("%g", top) + " or 0%.." + format("%g", topPercent) + "%";
    if (!parseNumber(text, value, percent)) reject(setting, "not a number; valid: " + range);
    // A plain number between the top and 100 is probably a percentage without its sign, so the
    // message asks: feedback=40 is refused with "(40%?)" instead of being taken as 40%.
    if (!percent && value > top && value <= 100.0) outOfRange(setting, range + " (" + format("%g", value) + "%?)");
    // The range check comes before the division, on the number as typed. 40% then becomes 40/99,
    // about 0.404, or 0.4 when `displayed` is false.
    if (percent) {
        if (value < 0.0 || value > topPercent) outOfRange(setting, range);
        value /= displayed ? 99.0 : 100.0;
    }
    // A percentage gets here only by passing the top in the division: 100% gives 100/99, about
    // 1.01, and is set to 1. A plain number gets here when it is negative or above 100, and is
    // refused.
    if (value < 0.0 || value > top) {
        if (!percent) outOfRange(setting, range);
        value = top;
    }
    return static_cast<float>(value);
}

float tempoValue(const std::string& setting, const std::string& text) {
    double value = 0.0;
    bool percent = false;
    // A percent sign is refused even after a good number, since the tempo is given in BPM and not
    // as a share of its range.
    if (!parseNumber(text, value, percent) || percent) reject(setting, "not a tempo; valid: 50..250 (BPM)");
    if (value < 50.0 || value > 250.0) outOfRange(setting, "50..250 (BPM)");
    return static_cast<float>(value);
}

// One trailing "s" is dropped, so "1.5s" and "1.5" mean the same. The result is the 0..1 parameter
// value, not the seconds: 1.5 gives 1.4 / 7.9, about 0.177.
float sampleTimeValue(const std::string& setting, std::string text) {
    if (!text.empty() && (text.back() == 's' || text.back() == 'S')) text.pop_back();
    double seconds = 0.0;
    bool percent = false;
    if (!parseNumber(text, seconds, percent) || percent) reject(setting, "not a time; valid: 0.1..8 seconds");
    if (seconds < 0.1 || seconds > 8.0) outOfRange(setting, "0.1..8 seconds");
    // The engine captures 0.1 + 7.9 x seconds.
    double normalized = (seconds - 0.1) / 7.9;
    // The seconds are already in range; the clamp catches only a rounding error that could put 0.1
    // or 8 a hair outside 0..1.
    return static_cast<float>(normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized));
}

// Built from the same rows that stepLengthValue searches, so the error message lists just the
// notes it accepts.
std::string noteTexts() {
    std::string texts;
    for (const StepLengthRow& row : kStepLengthRows) {
        if (!texts.empty()) texts += ", ";
        texts += "1.." + std::to_string(row.count()) + "/" + row.note;
    }
    return texts;
}

// Strips blanks at both ends but not tabs. A text of blanks alone gives an empty one, which then
// fails as a number or matches no note.
std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// Reads two forms, told apart by the slash: K/NOTE, or without one the raw 0..1 value or a
// percentage of it.
float stepLengthValue(const std::string& setting, const std::string& text) {
    std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        double plain = 0.0;
        bool percent = false;
        // A plain number above 1, such as 3, may be what is left of "3 / 16" typed with blanks. It
        // is caught before unitValue, whose message would suggest a percentage instead.
        if (parseNumber(text, plain, percent) && !percent && plain > 1.0)
            reject(setting, "out of range; valid: K/NOTE, e.g. step-length=3/16, as one word without blanks, or 0..1");
        return unitValue(setting, text, 1.0, false);
    }
    std::string note = trimmed(text.substr(slash + 1));
    // Upper case matches the table's notes, so 3/16t finds the same row as 3/16T.
    for (char& c : note) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The note selects the row first, and only then is K held to that row's count. A K that is too
    // large is therefore reported with the range of its own note, and an unknown note with the
    // whole list.
    for (const StepLengthRow& row : kStepLengthRows) {
        if (note != row.note) continue;
        long multiple = 0;
        if (!parseWholeNumber(trimmed(text.substr(0, slash)), 1, row.count(), multiple))
            outOfRange(setting, "1.." + std::to_string(row.count()) + "/" + row.note);
        // Selector s = base + k is chosen by the value (s - 1) / 86.
        return static_cast<float>(static_cast<double>(row.base + multiple - 1) / 86.0);
    }
    reject(setting, "unknown note value \"" + text.substr(slash + 1) + "\"; valid: " + noteTexts() + ", or 0..1");
}

// Takes the cell's own notation or the raw value, where 0 is far left, 0.5 the centre and 1 far
// right.
float panValue(const std::string& setting, const std::string& text) {
    if (text == "c" || text == "C") return 0.5f;
    if (!text.empty() && std::strchr("lLrR", text.front()) != nullptr) {
        double amount = 0.0;
        bool percent = false;
        // The number after the letter must be there: "L" alone leaves an empty text and is
        // refused.
        if (!parseNumber(text.substr(1), amount, percent) || percent)
            reject(setting, "not a pan; valid: L99..L1, C, R1..R99, or 0..1");
        if (amount < 0.0 || amount > 99.0) outOfRange(setting, "L99..L1, C, R1..R99, or 0..1");
        // The pan cell shows (0.5 - v) x 198 on the left and (v - 0.5) x 198 on the right.
        double offset = amount / 198.0;
        // L60 gives 0.5 - 60/198, about 0.197, and R60 about 0.803. L99 and R99 reach exactly the
        // ends 0 and 1, while L0 and R0 are accepted as the centre.
        bool left = text.front() == 'l' || text.front() == 'L';
        return static_cast<float>(left ? 0.5 - offset : 0.5 + offset);
    }
    double value = 0.0;
    bool percent = false;
    if (!parseNumber(text, value, percent) || percent)
        reject(setting, "not a pan; valid: L99..L1, C, R1..R99, or 0..1");
    if (value < 0.0 || value > 1.0) outOfRange(setting, "L99..L1, C, R1..R99, or 0..1");
    return static_cast<float>(value);
}

// Returns one write per step, from left to right, and demands all sixteen: a shorter pattern is an
// error and does not leave the other steps as they were.
std::vector<Write> stepsValue(const std::string& setting, const std::string& text) {
    std::vector<Write> writes;
    for (char c : text) {
        if (c == '|' || c == ' ') continue;  // visual grouping only
        bool on = c == 'x' || c == 'X' || c == '1';
        bool off = c == '.' || c == '0';
        if (!on && !off) reject(setting, std::string("'") + c + "' is not a step; use x or 1 for on, . or 0 for off");
        // The size before the push is the number of steps read so far, so the first step goes to
        // kParamStepOn itself and grouping marks do not shift the index.
        writes.push_back({kParamStepOn + static_cast<std::int32_t>(writes.size()), on ? 1.0f : 0.0f});
        // Stops at the seventeenth step. That is enough to fail the count below, however long the
        // text is.
        if (writes.size() > static_cast<std::size_t>(kStepCount)) break;
    }
    if (writes.size() != static_cast<std::size_t>(kStepCount))
        reject(setting, "the pattern needs 16 steps (x or 1 on, . or 0 off), e.g. x...x...x...x...");
    return writes;
}

// One step: on (x, 1, on) or off (., 0, off).
float stepValue(const std::string& setting, const std::string& text) {
    std::string word = lowercase(text);
    if (word == "x" || word == "1" || word == "on") return 1.0f;
    if (word == "." || word == "0" || word == "off") return 0.0f;
    reject(setting, "not a step; valid: on, x or 1, off, . or 0");
}

// The valid range of a parameter written by its index: the table's.
struct IndexRange {
    double low;
    double high;
    // The same range in words, for the error messages only; the check uses the two numbers.
    std::string text;
};

IndexRange indexRange(std::int32_t index) {
    const ParameterDescription& row = describeParameter(index);
    std::string text = format("%g", row.minimum) + ".." + format("%g", static_cast<double>(row.maximum));
    if (index == kParamSelection) text += " (a parameter index)";
    if (index == kParamTempo) text += std::string(" (") + row.unit + ")";
    return {row.minimum, row.maximum, text};
}

// Takes the value raw, in the parameter's own range and without percentages or notes. parseSetting
// also sends names here that have no reader of their own, after turning them into their index.
std::vector<Write> indexSetting(const std::string& setting, const std::string& key, const std::string& text) {
    long index = 0;
    if (!parseWholeNumber(key, 0, kParameterCount - 1, index))
        reject(setting, "no parameter " + key + "; indices are 0.." + std::to_string(kParameterCount - 1));
    double value = 0.0;
    bool percent = false;
    IndexRange range = indexRange(static_cast<std::int32_t>(index));
    if (!parseNumber(text, value, percent) || percent)
        reject(setting, "not a number; parameter " + key + " (" + name(static_cast<std::int32_t>(index)) + ") takes " +
                            range.text);
    // The message gives both index and name, so a user who typed a wrong index sees which
    // parameter it hit.
    if (value < range.low || value > range.high)
        outOfRange(setting, range.text + " for parameter " + key + " (" + name(static_cast<std::int32_t>(index)) + ")");
    return {{static_cast<std::int32_t>(index), static_cast<float>(value)}};
}

// "volume7" -> 7; 0 when the name is not `prefix` followed by 1..16.
long stepNumber(const std::string& key, const std::string& prefix, const std::string& setting) {
    // Zero can stand for "another name" because a valid step starts at 1. Once the prefix matches,
    // a bad rest is an error and not a zero: "volume17" is refused here, so the caller must first
    // deal with longer names that share the prefix.
    if (key.compare(0, prefix.size(), prefix) != 0) return 0;
    long step = 0;
    if (!parseWholeNumber(key.substr(prefix.size()), 1, kStepCount, step))
        reject(setting, prefix + " takes a step number 1..16 (" + prefix + "1 .. " + prefix + "16)");
    return step;
}

}  // namespace

// Gives a text for an index outside the table too, so messages can use it without checking first.
std::string name(std::int32_t index) {
    if (isParameter(index)) return describeParameter(index).name;
    return "parameter " + std::to_string(index);
}

// Only underscores are changed here, while typed names are also put in lower case. A symbol with a
// capital letter could therefore never be matched by name.
std::string settingKey(std::int32_t index) {
    std::string key = describeParameter(index).symbol;
    for (char& c : key)
        if (c == '_') c = '-';
    return key;
}

std::string volumeText(float value) { return shownText(writeVolumeText, value); }

std::string panText(float value) { return shownText(writePanText, value); }

std::string stepLengthText(float value) { return shownText(writeStepLengthText, value); }

// The text depends on more than the one value: kParamValue shows whatever parameter is selected,
// so the whole set is passed in. `values` is indexed by parameter, and at() throws if it is too
// short.
std::string shownAs(std::int32_t index, const std::vector<float>& values) {
    float v = values.at(static_cast<std::size_t>(index));
    // On means exactly 1, as in settingsLine; 0.99 reads as off.
    if (isStepOn(index)) return v == 1.0f ? "on" : "off";
    if (isStepCell(index)) return isStepVolume(index) ? volumeText(v) : panText(v);
    switch (index) {
        case kParamValue: {
            std::int32_t selected = static_cast<std::int32_t>(values.at(kParamSelection));
            if (hasSlider(selected)) return "- (a slider is selected)";
            if (!knobEdits(selected)) return "-";
            // Calls itself for the selected parameter. One of the two tests above has to catch
            // kParamValue itself, or this would recurse without end.
            return name(selected) + ": " + shownAs(selected, values);
        }
        case kParamSelection: {
            std::int32_t selected = static_cast<std::int32_t>(v);
            // A selection outside the table shows as a dash, so name is not asked for a parameter
            // that does not exist.
            return selected >= 0 && selected < kParameterCount ? name(selected) : "-";
        }
        case kParamTempoNorm:
            return shownText(writeTempoText, tempoFromNormalized(v)) + " BPM";
        case kParamSampleTime:
            return shownText(writeSampleTimeText, v);
        case kParamFeedback:
            return shownText(writeFeedbackText, v);
        // Adds the level the value stands for, since the slider's number says little about the
        // signal: by the rule 28 + 400 x value, 0.1 needs a block sum of 68.0.
        case kParamSensitivity:
            return shownText(writeSensitivityText, v) + " (an onset needs a block sum of " +
                   format("%.1f", onsetArmLevel(v)) + ")";
        case kParamTempo:
            return shownText(writeTempoText, v) + " BPM";
        case kParamShuffle:
            return shownText(writeShuffleText, v);
        case kParamStepLength:
            return stepLengthText(v);
        default:
            return "-";
    }
}

// One line for the whole state, with the steps in the x and . form that steps= reads back. The
// sensitivity is written directly and not through shownAs, which would add its note on the block
// sum.
std::string settingsLine(const std::vector<float>& values) {
    std::string steps;
    for (std::int32_t i = 0; i < kStepCount; ++i)
        steps += values.at(static_cast<std::size_t>(kParamStepOn + i)) == 1.0f ? 'x' : '.';
    return "tempo " + shownAs(kParamTempo, values) + ", steps " + steps + ", step length " +
           shownAs(kParamStepLength, values) + ", feedback " + shownAs(kParamFeedback, values) + ", sensitivity " +
           shownText(writeSensitivityText, values.at(kParamSensitivity)) + ", sample time " +
           shownAs(kParamSampleTime, values) + ", shuffle " + shownAs(kParamShuffle, values);
}

std::vector<Write> parseSetting(const std::string& setting) {
    // Splits at the first equals sign; any later one stays in the value. An empty name is refused
    // here, which is why key.front() is valid further down.
    std::size_t equals = setting.find('=');
    if (equals == std::string::npos || equals == 0)
        throw ToolFailure(exitcode::kUsage, "--set wants NAME=VALUE, not \"" + setting + "\"");
    std::string key = lowercase(setting.substr(0, equals));
    std::string text = setting.substr(equals + 1);
    if (text.empty()) reject(setting, "no value");

    // A leading digit means an index, so "12abc" is reported as a missing parameter and is not
    // compared with the names.
    if (std::isdigit(static_cast<unsigned char>(key.front()))) return indexSetting(setting, key, text);
    if (key == "tempo") return {{kParamTempo, tempoValue(setting, text)}};
    if (key == "sample-time") return {{kParamSampleTime, sampleTimeValue(setting, text)}};
    if (key == "feedback") return {{kParamFeedback, unitValue(setting, text, 1.0)}};
    if (key == "sensitivity") return {{kParamSensitivity, unitValue(setting, text, 1.0)}};
    // The top comes from the parameter table and is below 1, which makes unitValue use its 99%
    // limit.
    if (key == "shuffle") return {{kParamShuffle, unitValue(setting, text, describeParameter(kParamShuffle).maximum)}};
    if (key == "step-length") return {{kParamStepLength, stepLengthValue(setting, text)}};
    if (key == "steps") return stepsValue(setting, text);
    // Volumes and pans take every second index, hence the factor 2: volume3 is kParamStepVolume +
    // 4.
    if (long step = stepNumber(key, "volume", setting); step != 0)
        return {{kParamStepVolume + 2 * static_cast<std::int32_t>(step - 1), unitValue(setting, text, 1.0)}};
    if (long step = stepNumber(key, "pan", setting); step != 0)
        return {{kParamStepPan + 2 * static_cast<std::int32_t>(step - 1), panValue(setting, text)}};
    // Must stay below the tests for "steps" and "step-length": both begin with "step", and
    // stepNumber would refuse them as bad step numbers.
    if (long step = stepNumber(key, "step", setting); step != 0)
        return {{kParamStepOn + static_cast<std::int32_t>(step - 1), stepValue(setting, text)}};
    // Every other symbol of the parameter table, with the range it gives.
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        if (key == settingKey(index)) return indexSetting(setting, std::to_string(index), text);
    // The suggestion is searched among the normalized names, but the message quotes the name as
    // typed. When nothing is near enough to suggest, the question is left out.
    std::string nearest = nearestName(key, settingNames());
    throw ToolFailure(exitcode::kUsage, "--set " + setting + ": unknown parameter \"" + setting.substr(0, equals) +
                                            "\"" + (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
                                            "; names are tempo, sample-time, feedback, sensitivity, shuffle, "
                                            "step-length, steps, step1..step16, volume1..volume16, pan1..pan16, "
                                            "value, selection, tempo-normalized, unused, or an index 0.." +
                                            std::to_string(kParameterCount - 1));
}

namespace {
struct SettingExample {
    const char* name;
    const char* value;
};
// Has two uses: settingNames lists these names first, and exampleValue returns their values. Each
// value must be one that the reader for its name accepts.
constexpr SettingExample kSettingExamples[] = {
    {"tempo", "120"},   {"sample-time", "0.5"},  {"feedback", "40%"},           {"sensitivity", "10%"},
    {"shuffle", "20%"}, {"step-length", "3/16"}, {"steps", "x...x...x...x..."},
};
}  // namespace

// The examples come first in their own order, then the table's symbols in index order. Those
// already present are skipped, so a parameter in both lists appears once.
std::vector<std::string> settingNames() {
    std::vector<std::string> names;
    for (const SettingExample& example : kSettingExamples) names.emplace_back(example.name);
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        if (std::find(names.begin(), names.end(), settingKey(index)) == names.end())
            names.push_back(settingKey(index));
    return names;
}

// Ignores case and treats _ as -, like parseSetting, but knows names only: an index such as 54 is
// not looked up, although parseSetting accepts it.
bool isSettingName(const std::string& name) {
    std::string key = lowercase(name);
    for (const std::string& known : settingNames())
        if (key == known) return true;
    return false;
}

// The exact names are tried before the prefixes, because "steps" and "step-length" also begin with
// "step" and would otherwise get "on". Names that match nothing get 0.5.
std::string exampleValue(const std::string& name) {
    std::string key = lowercase(name);
    for (const SettingExample& example : kSettingExamples)
        if (key == example.name) return example.value;
    if (key.rfind("pan", 0) == 0) return "L60";
    if (key.rfind("volume", 0) == 0) return "50%";
    if (key.rfind("step", 0) == 0) return "on";
    if (key == "selection") return "16";
    return "0.5";
}

// This text is fixed and not built from the tables. A change to a range, to the note values or to
// the number of parameters has to be repeated here by hand, as the readers' own messages take
// several of these from the tables.
std::string settingsHelp() {
    return "      Values are the plug-in's own (0..1 for most), or N% as the editor shows\n"
           "      them: feedback=75% shows 75% (it is 75/99); 100% is the top, 1, which\n"
           "      the editor shows as 99%.\n"
           "      tempo=BPM            50..250, in tenths (tempo=128)\n"
           "      sample-time=SECONDS  length of each capture, 0.1..8 (sample-time=1.5)\n"
           "      feedback=F           echo feedback, 0..1 or 0%..100% (feedback=40% or 0.4)\n"
           "      sensitivity=S        0..1 or 0%..100% (the slider's 0..99); an onset\n"
           "                           needs a block whose absolute samples sum to\n"
           "                           28 + 400 x S, S the 0..1 value: higher, fewer onsets\n"
           "      shuffle=S            the steps' timing offsets, 0..0.99 or 0%..99%\n"
           "                           (98% is the most the box shows; 99% is the top, 0.99)\n"
           "      step-length=K/NOTE   the echo's delay, K notes of one value: 1..24/16T,\n"
           "                           1..16/16, 1..10/16., 1..12/8T, 1..8/8, 1..5/8.,\n"
           "                           1..6/4T, 1..4/4, 1..2/4. (step-length=3/16); or 0..1\n"
           "      steps=PATTERN        16 steps left to right, x or 1 on, . or 0 off;\n"
           "                           | and blanks may group them: x...|x...|x...|x...\n"
           "      stepN=on|off         N = 1..16, one step (x or 1 on, . or 0 off)\n"
           "      volumeN=V            N = 1..16, the step buttons left to right; 0..1 or\n"
           "                           0%..100% (the cell shows 99 x V: 0.5 shows 50, 50%\n"
           "                           shows 50)\n"
           "      panN=P               N = 1..16; L99..L1, C, R1..R99 as the cell shows\n"
           "                           it (L1 and R1 lie in the cell's C zone), or 0..1\n"
           "      INDEX=VALUE          any parameter by its index 0..57 or the name\n"
           "                           pulsetrail info lists (value, selection,\n"
           "                           tempo-normalized, unused, ...): 54 (tempo) takes\n"
           "                           50..250, 49 (selection) 0..57, 55 (shuffle)\n"
           "                           0..0.99, others 0..1\n";
}

}  // namespace parameters

/*
 * Walks a command's arguments from left to right with one shared cursor, position. A caller loops
 * while done() is false, offers the current argument to option() and flag(), and hands it to
 * positional() when none took it. done() comes first in each round, since those three index the
 * arguments without a bounds check of their own. The static readers turn text into range-checked
 * numbers or throw a usage ToolFailure.
 */
#include "tools/CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/ParameterTable.h"
#include "tools/Suggestions.h"
#include "tools/ToolFailure.h"

namespace {

// Digits with at most one point and an optional sign: what a person writes
// for seconds or decibels (strtod alone would also take 0x10, inf and nan).
bool isDecimal(const std::string& text) {
    // Start behind a sign if there is one. "-.5" and "5." pass; an empty text, "-", "." and "1e3"
    // do not.
    std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

}  // namespace

CommandLine::CommandLine(std::string commandName, std::vector<std::string> args)
    : command(std::move(commandName)), arguments(std::move(args)) {}

bool CommandLine::done() {
    if (!optionsEnded && position < arguments.size() && arguments[position] == "--") {
        optionsEnded = true;
        ++position;
    }
    return position >= arguments.size();
}

bool CommandLine::option(const char* name, std::string& value) {
    // Recorded before the test, even when the name does not match: positional() draws its
    // suggestions from these names.
    known.insert(name);
    if (optionsEnded) return false;
    const std::string& current = arguments[position];
    // The "=" belongs to the prefix, so "--outer=1" is not taken for "--out", and "--out=" gives
    // an empty value.
    std::string prefix = std::string(name) + "=";
    if (current.compare(0, prefix.size(), prefix) == 0) {
        value = current.substr(prefix.size());
        ++position;
        return true;
    }
    if (current != name) return false;
    if (position + 1 >= arguments.size()) fail(std::string(name) + " needs a value");
    value = arguments[position + 1];
    position += 2;
    return true;
}

bool CommandLine::flag(const char* name) {
    known.insert(name);
    if (optionsEnded || arguments[position] != name) return false;
    ++position;
    return true;
}

// Looks from the first argument on without moving position, so a caller can ask before its loop.
bool CommandLine::helpWanted() const {
    for (const std::string& argument : arguments) {
        if (argument == "--") return false;
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

std::string CommandLine::positional() {
    const std::string& current = arguments[position];
    if (!optionsEnded && current.size() > 1 && current[0] == '-') {
        std::string name = current.substr(0, current.find('='));
        std::string bare = name.substr(name.find_first_not_of('-'));
        // --tempo 96 meant --set tempo=96.
        if (parameters::isSettingName(bare)) {
            // "--tempo=96" has its value behind the "=", "--tempo 96" in the next argument; either
            // way the message ends in "--set tempo=96". A missing value, or one that starts with
            // "-", gives way to an example value.
            std::string value = current.find('=') != std::string::npos ? current.substr(current.find('=') + 1)
                                : position + 1 < arguments.size()      ? arguments[position + 1]
                                                                       : "";
            fail(name + ": " + bare + " is a setting: --set " + bare + "=" +
                 (value.empty() || value[0] == '-' ? parameters::exampleValue(bare) : value));
        }
        std::string nearest = nearestName(name, std::vector<std::string>(known.begin(), known.end()));
        fail("unknown option " + current + (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
             " (see pulsetrail " + command + " --help)");
    }
    ++position;
    return current;
}

std::string CommandLine::furtherValue(const std::string& wanted) {
    // done() guards the index and may step over a "--", after which nothing counts as a further
    // value. One leading "-" is allowed, as in "-6"; two are not.
    if (done() || optionsEnded || (arguments[position].size() > 1 && arguments[position].compare(0, 2, "--") == 0))
        fail(wanted);
    return arguments[position++];
}

void CommandLine::fail(const std::string& text) const { throw ToolFailure(exitcode::kUsage, command + ": " + text); }

long CommandLine::wholeNumber(const std::string& option, const std::string& text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // strtol reads empty text as 0 and leaves end on the terminator, so emptiness is tested apart.
    // errno, cleared above, reveals an overflow, and *end reveals trailing text such as "12x".
    if (text.empty() || errno != 0 || *end != '\0' || value < low || value > high)
        throw ToolFailure(exitcode::kUsage,
                          option + " " + text + ": valid: " + std::to_string(low) + ".." + std::to_string(high));
    return value;
}

double CommandLine::number(const std::string& option, const std::string& text, double low, double high) {
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    // isDecimal() limits the form, strtod gives the value, and errno catches one too large for a
    // double.
    if (!isDecimal(text) || errno != 0 || *end != '\0' || !std::isfinite(value) || value < low || value > high) {
        char range[64];
        std::snprintf(range, sizeof range, "%g..%g", low, high);
        throw ToolFailure(exitcode::kUsage, option + " " + text + ": valid: " + range);
    }
    return value;
}

double CommandLine::decibels(const std::string& option, const std::string& text, double low, double high) {
    std::string number = text;
    // A bare "dB" is too short to be cut and is refused below. "-6dB" becomes "-6"; "6 dB" keeps
    // its space and is refused.
    if (number.size() > 2 &&
        (number.compare(number.size() - 2, 2, "dB") == 0 || number.compare(number.size() - 2, 2, "db") == 0))
        number.resize(number.size() - 2);
    // Answered before the range test, which minus infinity would fail against a finite low limit.
    if (number == "-inf" || number == "-Inf" || number == "-INF") return -INFINITY;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(number.c_str(), &end);
    if (!isDecimal(number) || errno != 0 || *end != '\0' || !std::isfinite(value) || value < low || value > high) {
        char range[64];
        std::snprintf(range, sizeof range, "%g..%g", low, high);
        throw ToolFailure(exitcode::kUsage, option + " " + text + ": valid: " + range + " (decibels) or -inf");
    }
    return value;
}

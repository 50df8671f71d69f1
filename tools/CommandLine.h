// Walks a command's arguments: options as "--name VALUE" or "--name=VALUE",
// flags, and the positional arguments in between. "--" ends the options:
// everything after it is positional, even a name that starts with "-".
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CommandLine {
public:
    CommandLine(std::string command, std::vector<std::string> arguments);

    // Also steps over the "--" that ends the options.
    bool done();
    // True when the current argument is the option `name`; its value is then
    // taken (a missing value is a usage failure).
    bool option(const char* name, std::string& value);
    bool flag(const char* name);
    bool helpWanted() const;
    // The current argument as a positional one; a stray option is a usage
    // failure, which names the nearest option asked for so far (or the
    // setting, for --tempo and the like).
    std::string positional();
    // The current argument as one more value of the option `name` just taken
    // ("--connect-out L R"); none, or an option, is a usage failure saying `wanted`.
    std::string furtherValue(const std::string& wanted);

    [[noreturn]] void fail(const std::string& text) const;

    static long wholeNumber(const std::string& option, const std::string& text, long low, long high);
    // A plain decimal number (no hexadecimal, infinity or NaN) in low..high.
    static double number(const std::string& option, const std::string& text, double low, double high);
    // A level in decibels, low..high or -inf (silence); "dB" may follow.
    static double decibels(const std::string& option, const std::string& text, double low = -120.0, double high = 24.0);

private:
    std::string command;
    std::vector<std::string> arguments;
    std::size_t position = 0;
    bool optionsEnded = false;
    std::set<std::string> known;  // the options and flags asked for
};

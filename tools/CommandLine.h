// Walks a command's arguments: options as "--name VALUE" or "--name=VALUE",
// flags, and the positional arguments in between. "--" ends the options:
// everything after it is positional, even a name that starts with "-".
#pragma once

#include <cstdint>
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
    // The current argument as a positional one; a stray option is a usage failure.
    std::string positional();
    // The current argument as one more value of the option `name` just taken
    // ("--connect-out L R"); none, or an option, is a usage failure saying `wanted`.
    std::string furtherValue(const std::string& wanted);

    [[noreturn]] void fail(const std::string& text) const;

    static long wholeNumber(const std::string& option, const std::string& text, long low, long high);
    static double number(const std::string& option, const std::string& text, double low, double high);
    // A level in decibels, -120..+24 or -inf (silence); "dB" may follow.
    static double decibels(const std::string& option, const std::string& text);

private:
    std::string command;
    std::vector<std::string> arguments;
    std::size_t position = 0;
    bool optionsEnded = false;
};

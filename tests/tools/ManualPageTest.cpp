// The manual page and the tool's own help cannot drift apart: every command,
// option and setting a --help lists is in tools/pulsetrail.1.in, and every
// option the page describes is one a --help lists.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

// Runs the built tool for its help texts and compares them with the manual page's source, in both
// directions. The page goes from readPage through pageText, which strips the macros, so the checks
// search plain text. everyHelp runs the tool once per command and returns the texts in a fixed
// order, which the first test relies on when it picks them by index. optionsIn collects option
// names from either side, and holdsWord decides whether a name stands on its own. The last test
// tries these helpers on fixed strings, without the tool or the page.
const std::string kPageSource = "tools/pulsetrail.1.in";

// The macro's arguments, a quoted one as one argument without its quotes.
std::vector<std::string> macroArguments(const std::string& rest) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && rest[at] == ' ') ++at;
        // Spaces at the end of the line stop the loop here instead of giving an empty last
        // argument.
        if (at >= rest.size()) break;
        std::string argument;
        if (rest[at] == '"') {
            std::size_t close = rest.find('"', at + 1);
            // A quote left open takes the rest of the line; `at` then lands one past the end,
            // which the loop's condition treats as finished.
            if (close == std::string::npos) close = rest.size();
            argument = rest.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            std::size_t end = rest.find(' ', at);
            if (end == std::string::npos) end = rest.size();
            argument = rest.substr(at, end - at);
            at = end;
        }
        arguments.push_back(argument);
    }
    return arguments;
}

// The page's words as a reader sees them: the font macros that alternate
// fonts join their arguments, escapes become the characters they print, and
// other requests and comments go.
std::string pageText(const std::string& source) {
    std::istringstream lines(source);
    std::string line, text;
    const std::regex alternating(R"(^\.(BI|IB|RB|BR|IR|RI)( |$))");
    // The space or line end after the name keeps `.B` from matching `.BI`, and lets a macro
    // without arguments match too.
    const std::regex plainFont(R"(^\.(B|I|SM|SY|TP|SH|SS)( |$))");
    while (std::getline(lines, line)) {
        if (line.rfind(".\\\"", 0) == 0) continue;
        std::smatch macro;
        if (std::regex_search(line, macro, alternating)) {
            std::string joined;
            // The match includes the space after the macro, so the rest starts at the first
            // argument. `.BI volume N = V` gives four arguments and becomes `volumeN=V`.
            for (const std::string& argument : macroArguments(line.substr(macro.length(0)))) joined += argument;
            line = joined;
        } else if (std::regex_search(line, macro, plainFont)) {
            std::string spaced;
            // Unlike the alternating macros, these keep their arguments apart: `.SH SEE ALSO`
            // becomes `SEE ALSO`.
            for (const std::string& argument : macroArguments(line.substr(macro.length(0))))
                spaced += (spaced.empty() ? "" : " ") + argument;
            line = spaced;
        } else if (!line.empty() && line[0] == '.') {
            continue;
        }
        line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        line = std::regex_replace(line, std::regex(R"(\\&)"), "");
        // This must come last: a backslash made earlier could form a new escape with the letters
        // after it, `\efB` turning into `\fB` and then vanishing.
        line = std::regex_replace(line, std::regex(R"(\\e)"), "\\");
        text += line + "\n";
    }
    return text;
}

// A file that cannot be opened gives an empty string, which the first test reports as a page that
// is not there.
std::string readPage() {
    std::ifstream in(std::string(PULSETRAIL_SOURCE_DIR) + "/" + kPageSource);
    std::stringstream whole;
    whole << in.rdbuf();
    return pageText(whole.str());
}

// `word` as a whole option or setting: nothing of a longer name after it.
bool holdsWord(const std::string& text, const std::string& word) {
    // A rejected hit does not end the search, so `--wet` is still found in a text that has
    // `--wet-only` before it.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        // The cast is needed because isalnum is undefined for negative values, which the bytes of
        // accented letters have where char is signed.
        const bool endsThere = end >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) ||
                                                       text[end] == '-' || text[end] == '_');
        const bool startsThere = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) ||
                                              text[at - 1] == '-' || text[at - 1] == '_');
        if (endsThere && startsThere) return true;
    }
    return false;
}

std::set<std::string> optionsIn(const std::string& text) {
    std::set<std::string> options;
    // The first group consumes the character before the option, so the name itself is the second
    // group. A letter must follow the two hyphens, which leaves out a bare `--`.
    const std::regex option(R"((^|[^A-Za-z0-9-])(--[a-z][a-z0-9-]*))");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), option); match != std::sregex_iterator(); ++match)
        options.insert((*match)[2]);
    return options;
}

struct Help {
    std::string command;  // as typed after pulsetrail
    std::string text;
};

// The order is part of the result: the first test takes the usage from the front and render's help
// from index 1, so new commands belong at the end.
std::vector<Help> everyHelp() {
    std::vector<Help> helps;
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{{"--help"},
                                                                                           {"render", "--help"},
                                                                                           {"info", "--help"},
                                                                                           {"demo", "--help"},
                                                                                           {"screenshot", "--help"},
                                                                                           {"preset", "--help"},
                                                                                           {"presets", "--help"},
                                                                                           {"edit", "--help"},
                                                                                           {"live", "--help"}}) {
        ToolResult result = runTool(arguments);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. A failing
        // command is reported and still gets its entry, which keeps the indexes right.
        EXPECT_EQ(result.exitCode, 0) << arguments.front() << result.err;
        std::string command = "pulsetrail";
        for (const std::string& argument : arguments) command += " " + argument;
        helps.push_back({command, result.out});
    }
    return helps;
}

TEST(ToolManualPage, DescribesEveryCommandOptionAndSettingTheHelpLists) {
    const std::string page = readPage();
    ASSERT_FALSE(page.empty()) << "no manual page at " << kPageSource;
    const std::vector<Help> helps = everyHelp();

    // The commands, from the usage: "  render INPUT OUTPUT ...", "  preset save ...".
    const std::regex commandLine(R"(^  ([a-z]+(?: save)?) )");
    int commands = 0;
    std::istringstream usage(helps.front().text);
    for (std::string line; std::getline(usage, line);) {
        std::smatch command;
        if (!std::regex_search(line, command, commandLine)) continue;
        ++commands;
        // The page must have `pulsetrail` and the command on one line with one space between them,
        // since the two are searched for as one string.
        EXPECT_TRUE(holdsWord(page, "pulsetrail " + command[1].str()))
            << "`pulsetrail --help` lists the command " << command[1] << ", but " << kPageSource
            << " has no synopsis of it (\"pulsetrail " << command[1] << " ...\"): add it to the manual page";
    }
    // The exact count catches a usage layout the expression no longer matches, where the loop
    // would check nothing and pass. A command added to the usage needs this number raised.
    EXPECT_EQ(commands, 8) << helps.front().text;

    for (const Help& help : helps)
        for (const std::string& option : optionsIn(help.text))
            EXPECT_TRUE(holdsWord(page, option)) << "`" << help.command << "` lists " << option << ", but "
                                                 << kPageSource << " does not: describe it in the manual page";

    // The settings of render's --set, one a line: "      tempo=BPM   50..250 ...".
    // A value in capitals is a placeholder, so only the name must match;
    // a literal value (tempo=auto) must appear as it is.
    const std::regex settingLine(R"(^      ([A-Za-z-]+)=(\S+))");
    int settings = 0;
    std::istringstream render(helps[1].text);
    for (std::string line; std::getline(render, line);) {
        std::smatch setting;
        if (!std::regex_search(line, setting, settingLine)) continue;
        ++settings;
        const std::string value = setting[2];
        // `auto` is all lower-case letters, so `tempo=auto` is wanted whole; `BPM` or a value with
        // digits is not, and leaves just `tempo=`.
        const bool literal = std::regex_match(value, std::regex("[a-z]+"));
        const std::string name = setting[1].str() + "=";
        const std::string wanted = literal ? name + value : name;
        // A plain find, because holdsWord would refuse `tempo=` where a value such as `BPM`
        // follows directly.
        EXPECT_NE(page.find(wanted), std::string::npos)
            << "`pulsetrail render --help` lists the setting " << setting[0].str().substr(6) << ", but " << kPageSource
            << " has no " << wanted << ": describe it in the manual page's SETTINGS";
    }
    // A lower bound leaves room for new settings, yet fails when a changed layout matches few or
    // none.
    EXPECT_GE(settings, 10) << helps[1].text;
}

TEST(ToolManualPage, DescribesNoOptionTheToolLacks) {
    // Gathered over all the commands first, as the page may describe an option that a single
    // command lists.
    std::set<std::string> listed;
    for (const Help& help : everyHelp())
        for (const std::string& option : optionsIn(help.text)) listed.insert(option);
    for (const std::string& option : optionsIn(readPage()))
        EXPECT_TRUE(listed.count(option) == 1) << kPageSource << " describes " << option
                                               << ", which no command's --help lists: remove it from the page, or "
                                                  "list it in the command's help";
}

// The checks above read the page through this reading of its macros; it must
// see what a reader sees.
TEST(ToolManualPage, ReadsThePageAsItPrints) {
    // The quoted argument keeps its leading space, the one gap in `--tail SECONDS`. The comment,
    // `.TH` and `.PP` leave no line behind, not even an empty one.
    const std::string text = pageText(
        ".\\\" a comment\n.TH X 1\n.BI \\-\\-tail \" SECONDS\"\n.BI volume N = V\n"
        ".B \\-\\-wet\\-only\nplain \\fB\\-\\-quiet\\fR text\n.PP\n.IB INDEX = VALUE\n");
    EXPECT_EQ(text, "--tail SECONDS\nvolumeN=V\n--wet-only\nplain --quiet text\nINDEX=VALUE\n");
    EXPECT_TRUE(holdsWord("--dry DB, --wet DB", "--wet"));
    EXPECT_FALSE(holdsWord("--wet-only", "--wet"));
    EXPECT_FALSE(holdsWord("--no-resample", "--resample"));
    EXPECT_EQ(optionsIn("a --set x, --wet-only and -- alone"), (std::set<std::string>{"--set", "--wet-only"}));
}

}  // namespace

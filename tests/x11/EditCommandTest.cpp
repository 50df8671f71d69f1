// pulsetrail edit on the display: the window opens with the face, a real click
// switches a step on, and closing the window prints (and saves) the settings
// that differ from the program, as --set options that give the same face back.
#include "tests/x11/X11HostFixture.h"

// After the test headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/X11Windows.h"
#include "tests/x11/ChildProcess.h"

namespace {

class EditCommand : public X11Host {
public:
    // The mapped top-level window titled `title`, 0 when there is none yet.
    unsigned long windowNamed(const char* title) {
        return topLevelTitled(static_cast<Display*>(display), title, true);
    }
    // The window of `pulsetrail edit`, once it is up (at most 10 s); 0 if it never came.
    unsigned long waitForWindow(ChildProcess& edit) {
        unsigned long window = 0;
        for (int i = 0; i < 500 && window == 0 && !edit.finished(); ++i) {
            window = windowNamed("Pulsetrail");
            if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return window;
    }
    // What a window manager sends when the user closes the window.
    void askToClose(unsigned long window) { askWindowToClose(static_cast<Display*>(display), window); }
    // Polls until `window` shows `expected`; "" then, else what differs.
    std::string waitUntilShows(unsigned long window, const Picture& expected) {
        std::string difference;
        for (int i = 0; i < 500; ++i) {
            difference = pictureDifference(grabWindow(display, window, kFaceWidth, kFaceHeight), expected);
            if (difference.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return difference;
    }
};

// The tool prints its options on one line: "--set A --set B ...".
std::vector<std::string> splitOptions(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const std::size_t start = trimmed.rfind('\n');
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

TEST_F(EditCommand, ClickTurnsAStepOnAndClosingPrintsTheSettings) {
    closeEffect();
    destroyParent();
    const std::string saved = scratchFile("sound.txt");
    const std::vector<std::string> start{"--set", "steps=....|....|....|....", "--set", "feedback=0.25"};
    std::vector<std::string> command{PULSETRAIL_TOOL_PATH, "edit", "--plugin", PULSETRAIL_PLUGIN_PATH, "--save", saved};
    command.insert(command.end(), start.begin(), start.end());
    ChildProcess edit(command);
    ASSERT_TRUE(edit.started());

    const unsigned long window = waitForWindow(edit);
    ASSERT_NE(window, 0u) << "no window titled Pulsetrail: " << edit.output();
    ASSERT_EQ(waitUntilShows(window, headless(start)), "") << "the face with the settings given";

    clickIn(window, 76 + 30 * 2 + 14, 193 + 8);  // the third step button
    const std::vector<std::string> after{"--set", "steps=..x.|....|....|....", "--set", "feedback=0.25"};
    const Picture expected = headless(after);
    ASSERT_EQ(waitUntilShows(window, expected), "") << "the third step lit";

    askToClose(window);
    ASSERT_TRUE(edit.waitFor(10.0)) << "edit did not end when its window was closed";
    ASSERT_EQ(edit.exitCode(), 0) << edit.output();
    // What differs from the program: the steps (one lit by the click) and the feedback given.
    const std::string printed = lastLine(edit.output());
    EXPECT_EQ(printed, "--set steps=..x.|....|....|.... --set feedback=0.25");

    // The printed options give the same sound, so the same face, back.
    EXPECT_EQ(pictureDifference(headless(splitOptions(printed)), expected), "");
    std::ifstream file(saved);
    std::stringstream text;
    text << file.rdbuf();
    std::string joined;
    for (std::string fileLine; std::getline(text, fileLine);) joined += (joined.empty() ? "" : " ") + fileLine;
    EXPECT_EQ(joined, printed) << "--save holds the same options, one per line";
}

// Ctrl-C in the shell ends the editing as closing the window does.
TEST_F(EditCommand, InterruptClosesAndStillPrintsTheSettings) {
    closeEffect();
    destroyParent();
    ChildProcess edit(
        {PULSETRAIL_TOOL_PATH, "edit", "--plugin", PULSETRAIL_PLUGIN_PATH, "--set", "steps=x...|x...|x...|x..."});
    ASSERT_TRUE(edit.started());
    const unsigned long window = waitForWindow(edit);
    ASSERT_NE(window, 0u) << edit.output();
    edit.signal(SIGINT);
    ASSERT_TRUE(edit.waitFor(10.0));
    EXPECT_EQ(edit.exitCode(), 0) << edit.output();
    EXPECT_EQ(lastLine(edit.output()), "--set steps=x...|x...|x...|x...") << edit.output();
}

TEST(EditCommandWithoutDisplay, SaysSoAndWritesNothing) {
    const std::string saved = "/tmp/pulsetrail-edit-no-display.txt";
    unlink(saved.c_str());
    std::string output;
    const int code = runProgram(
        {"env", "-u", "DISPLAY", PULSETRAIL_TOOL_PATH, "edit", "--plugin", PULSETRAIL_PLUGIN_PATH, "--save", saved},
        20.0, &output);
    EXPECT_NE(code, 0);
    EXPECT_NE(output.find("DISPLAY is not set"), std::string::npos) << output;
    EXPECT_NE(access(saved.c_str(), F_OK), 0) << "no file may be left";
}

}  // namespace

/*
 * Drives a plug-in editor inside a real X11 window and checks the display against a picture made
 * by the headless tool. X11Host::SetUp builds on X11Desk::SetUp: display and scratch folder first,
 * then the effect's record, then the parent window; the teardown goes the other way, effect before
 * window before display. Waits in between go through idleFor, which calls the derived class's
 * idleOnce and empties this connection's event queue. differenceFrom repeats that until the
 * grabbed window matches the expected picture or time runs out.
 */
#include "tests/x11/X11HostFixture.h"

// Before Xlib, whose macros (None, True, False, Bool) would clash with the layer's names.
#include "tests/support/LibraryHooks.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/x11/ChildProcess.h"

namespace {

Display* asDisplay(void* display) { return static_cast<Display*>(display); }

// The window layer's counts, from the copy linked into the library under
// test, through the table of its test hooks.
int layerCount(const PtTestHooks* layerServices, int (*const PtTestHooks::*count)(void)) {
    if (layerServices == nullptr) {
        // Static, so the note appears once per process, however many tests ask for counts.
        static bool told = false;
        if (!told) std::fprintf(stderr, "note: the window layer's hooks are out of reach; its counts go unchecked\n");
        told = true;
        return -1;
    }
    return (layerServices->*count)();
}

// Files must lie directly in the folder: nothing descends into subfolders, and rmdir removes only
// an empty folder.
void removeFolder(const std::string& path) {
    if (DIR* folder = opendir(path.c_str())) {
        while (dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((path + "/" + name).c_str());
        }
        closedir(folder);
    }
    rmdir(path.c_str());
}

}  // namespace

void X11Desk::SetUp() {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no X display: scripts/stages/50-x11.sh runs these on Xvfb";
    // A writable array, because mkdtemp replaces the X's in place.
    char folder[] = "/tmp/pulsetrail-x11-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    scratch = folder;
    // Counted after XOpenDisplay, so the fixture's own connection is part of the baseline.
    socketsBefore = openSockets();
}

// Runs after a skipped or failed SetUp too, hence the checks for what was never made. The window
// goes first, as destroying it needs the open display.
void X11Desk::TearDown() {
    destroyParent();
    if (display != nullptr) XCloseDisplay(asDisplay(display));
    if (!scratch.empty()) removeFolder(scratch);
}

void X11Host::SetUp() {
    X11Desk::SetUp();
    // A skip or a failed ASSERT in the base SetUp returns only from that function, so it has to be
    // checked here.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(library.loaded()) << library.error();
    record = library.entry()(RecordingHost::callback);
    ASSERT_NE(record, nullptr);
    layer = testHooksOf(library);
    makeParent();
}

void X11Host::TearDown() {
    // Null when SetUp stopped early or the test has already called closeEffect. The editor closes
    // while its parent window still exists, since destroying the parent would destroy the windows
    // inside it.
    if (record != nullptr) {
        request(effEditClose);
        closeEffect();
    }
    X11Desk::TearDown();
}

void X11Desk::makeParent() {
    Display* x = asDisplay(display);
    parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 40, 40, kFaceWidth, kFaceHeight, 0, 0,
                                 WhitePixel(x, DefaultScreen(x)));
    // Selected before mapping: otherwise MapNotify might not be delivered, and the loop below
    // would block in XNextEvent.
    XSelectInput(x, parent, StructureNotifyMask);
    XMapRaised(x, parent);
    XEvent event;
    do XNextEvent(x, &event);
    while (event.type != MapNotify || event.xmap.window != parent);
}

void X11Desk::destroyParent() {
    if (parent == 0) return;
    XDestroyWindow(asDisplay(display), parent);
    // Waits until the server has carried out the destruction, not merely been sent it.
    XSync(asDisplay(display), False);
    parent = 0;
}

std::vector<unsigned long> X11Desk::childWindows() {
    std::vector<unsigned long> result;
    ::Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;
    // Direct children only; a failed query gives an empty list.
    if (XQueryTree(asDisplay(display), parent, &root, &parentOfParent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) result.push_back(children[i]);
        if (children != nullptr) XFree(children);
    }
    return result;
}

void X11Host::closeEffect() {
    if (record == nullptr) return;
    request(effClose);
    // From here idleOnce does nothing and TearDown sends no second close.
    record = nullptr;
}

void X11Desk::idleFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // At least one pass even for zero seconds. The 0.005 s that idleUntil asks for gives at most
    // three passes, each sleeping 2 ms or longer.
    do {
        idleOnce();
        Display* x = asDisplay(display);
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
}

Picture X11Desk::shown() { return grabWindow(display, parent, kFaceWidth, kFaceHeight); }

Picture X11Desk::headless(const std::vector<std::string>& options) {
    const std::string path = scratchFile("headless.png");
    std::vector<std::string> arguments{PULSETRAIL_TOOL_PATH, "screenshot", path, "--plugin", PULSETRAIL_PLUGIN_PATH};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::string output;
    const int code = runProgram(arguments, 30.0, &output);
    // EXPECT, as ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(code, 0) << output;
    Picture picture = readPng(path);
    // Removed so that a later failed run cannot pick up this picture.
    unlink(path.c_str());
    return picture;
}

std::string X11Desk::differenceFrom(const Picture& expected) {
    std::string difference;
    // Each try overwrites the difference, so on a timeout the last one is returned.
    idleUntil([&] { return (difference = pictureDifference(shown(), expected)).empty(); }, 5.0);
    return difference;
}

std::vector<std::string> X11Host::settingsNow(const std::vector<std::int32_t>& extra) {
    std::string steps = "steps=";
    // Parameters 0 to 15 are the steps; with only 0 and 4 on, this gives "steps=x...x...........".
    for (int step = 0; step < 16; ++step) steps += get(step) >= 0.5f ? 'x' : '.';
    std::vector<std::string> options{"--set", steps};
    for (std::int32_t index : extra) {
        char text[64];
        // Nine significant digits bring a float back exactly: 0.1f is written as 0.100000001.
        std::snprintf(text, sizeof text, "%d=%.9g", index, static_cast<double>(get(index)));
        options.insert(options.end(), {"--set", text});
    }
    return options;
}

void X11Desk::toRoot(int x, int y, int& rootX, int& rootY) {
    ::Window child = 0;
    XTranslateCoordinates(asDisplay(display), parent, DefaultRootWindow(asDisplay(display)), x, y, &rootX, &rootY,
                          &child);
}

void X11Desk::clickIn(unsigned long window, int x, int y) {
    Display* xd = asDisplay(display);
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates(xd, window, DefaultRootWindow(xd), x, y, &rootX, &rootY, &child);
    std::string output;
    // No idleOnce is called here, so the caller idles afterwards to let the editor handle the
    // click.
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "--sync", std::to_string(rootX), std::to_string(rootY), "click", "1"},
                         10.0, &output),
              0)
        << output;
}

void X11Desk::drag(int x, int y, int dy, bool rightTakesOver) {
    int rootX = 0, rootY = 0;
    toRoot(x, y, rootX, rootY);
    // The pauses let the editor take the press and start following the
    // pointer before it moves, and see the move before the release.
    std::vector<std::string> steps{
        "xdotool", "mousemove", "--sync", std::to_string(rootX), std::to_string(rootY), "mousedown",
        "1",       "sleep",     "0.4"};
    // The right button goes down before the left comes up, so a button is held throughout.
    if (rightTakesOver) steps.insert(steps.end(), {"mousedown", "3", "sleep", "0.2", "mouseup", "1", "sleep", "0.2"});
    steps.insert(steps.end(), {"mousemove", "--sync", std::to_string(rootX), std::to_string(rootY + dy), "sleep", "0.4",
                               "mouseup", rightTakesOver ? "3" : "1"});
    // Runs beside the test, so that idleUntil can keep the editor going during the drag.
    ChildProcess script(steps);
    ASSERT_TRUE(script.started());
    const bool ended = idleUntil([&] { return script.finished(); }, 15.0);
    ASSERT_TRUE(ended) << "xdotool did not finish";
    ASSERT_EQ(script.exitCode(), 0) << script.output();
    idleFor(0.1);
}

int X11Desk::openSockets() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(folder)) {
            char target[256];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            // readlink adds no terminator, so the length bounds the text. It fails for "." and
            // "..", which are thus not counted.
            if (length > 0 && std::string(target, static_cast<std::size_t>(length)).rfind("socket:", 0) == 0) ++count;
        }
        closedir(folder);
    }
    return count;
}

// Gives -1 until a derived fixture sets `layer`, as X11Host::SetUp does.
int X11Desk::registeredClasses() const { return layerCount(layer, &PtTestHooks::registeredClasses); }

int X11Desk::liveWindows() const { return layerCount(layer, &PtTestHooks::liveWindows); }

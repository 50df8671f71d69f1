// Hosts of our own on a real X11 display: they load a plug-in library, give
// its editor an X11 window of their own as the parent, call the editor's idle
// as a host's GUI loop does, press with xdotool and read back what the
// display shows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/AEffect.h"
#include "tests/support/LibraryHooks.h"
#include "tests/support/PluginLibrary.h"
#include "tests/support/RecordingHost.h"
#include "tests/x11/Picture.h"

// What every test host of ours on a real X11 display does, whatever kind of
// plug-in it hosts: a window of its own for the editor, the GUI loop's idle,
// real presses, and what the display shows against the headless picture.
class X11Desk : public ::testing::Test {
public:
    static constexpr int kFaceWidth = 600;
    static constexpr int kFaceHeight = 246;

    void SetUp() override;
    void TearDown() override;

    void* parentHandle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)); }

    // A mapped top-level window the size of the face: the host's window.
    void makeParent();
    void destroyParent();
    // The X11 windows inside the host's window.
    std::vector<unsigned long> childWindows();

    // One pass of the host's GUI loop: the editor's idle call.
    virtual void idleOnce() = 0;
    // Calls idleOnce every few milliseconds, as a host's GUI loop does.
    void idleFor(double seconds);
    template <class Done>
    bool idleUntil(Done done, double seconds = 5.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            idleFor(0.005);
        }
        return true;
    }

    // What the host's window shows now.
    Picture shown();
    // `pulsetrail screenshot` with these options: the headless picture.
    Picture headless(const std::vector<std::string>& options);
    // Idles until the window shows `expected` (at most a few seconds); "" when
    // it does, else what still differs.
    std::string differenceFrom(const Picture& expected);

    // Real presses through the X server, at client positions of the host's
    // window or of another top-level window.
    void click(int x, int y) { clickIn(parent, x, y); }
    void clickIn(unsigned long window, int x, int y);
    // The root position of a client position of the host's window.
    void toRoot(int x, int y, int& rootX, int& rootY);
    // Press at (x, y), move by dy with the button held, release; idles
    // meanwhile. `rightTakesOver`: the right button goes down and the left one
    // up before the move, and the right one is released at the end.
    void drag(int x, int y, int dy, bool rightTakesOver = false);

    // Sockets this process holds open (its X connections among them).
    static int openSockets();
    // The counts of the window layer in the library under test (`layer`);
    // -1 when its table could not be reached: the hosts load the libraries as
    // they ship, which have none, and the tests that count load their builds
    // with the layer's test hooks beside them (tests/CMakeLists.txt).
    int registeredClasses() const;
    int liveWindows() const;

    std::string scratchFile(const std::string& name) const { return scratch + "/" + name; }

    void* display = nullptr;  // Display*
    unsigned long parent = 0;
    const PtTestHooks* layer = nullptr;
    int socketsBefore = 0;
    std::string scratch;
};

// The host of the VST record: loads the plug-in library and opens its editor.
class X11Host : public X11Desk {
public:
    explicit X11Host(const char* libraryPath = PULSETRAIL_PLUGIN_PATH) : library(libraryPath) {}

    void SetUp() override;
    void TearDown() override;
    void idleOnce() override {
        if (record != nullptr) request(effEditIdle);
    }

    VstIntPtr request(std::int32_t opcode, void* pointer = nullptr) {
        return record->dispatcher(record, opcode, 0, 0, pointer, 0.0f);
    }
    float get(std::int32_t index) { return record->getParameter(record, index); }
    void closeEffect();

    // The tool's options for the settings the effect has now: the steps, and
    // `extra` parameters by index.
    std::vector<std::string> settingsNow(const std::vector<std::int32_t>& extra = {});

    PluginLibrary library;
    RecordingHost host;
    AEffect* record = nullptr;
};

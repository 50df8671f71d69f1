// The plug-in's editor in a top-level X11 window of the tool's own, as
// `pulsetrail edit` and `pulsetrail live` show it: the plug-in opens its editor
// in the window (effEditOpen), and its idle runs on the thread that opened it,
// as a host's GUI timer runs it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/PluginHost.h"

// Ctrl-C (or a TERM) in the shell asks to stop, as the window's close button
// does, for as long as one of these lives; the earlier handlers come back after.
class CloseOnSignal {
public:
    CloseOnSignal();
    ~CloseOnSignal();
    CloseOnSignal(const CloseOnSignal&) = delete;
    CloseOnSignal& operator=(const CloseOnSignal&) = delete;
    static bool asked();

private:
    void (*interruptBefore)(int);
    void (*terminateBefore)(int);
};

struct EditorSize {
    int width;
    int height;
};
// Throws ToolFailure (plug-in) when the plug-in has no editor or answers no
// usable rectangle for it.
EditorSize editorSizeOf(PluginHost& plugin);

class EditorWindow {
public:
    // Opens the display DISPLAY names and maps a window titled "Pulsetrail"
    // of the editor's size; null when it cannot, with `reason`: "DISPLAY is
    // not set" or "cannot open the X11 display ...".
    static std::unique_ptr<EditorWindow> open(const EditorSize& size, std::string& reason);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    void* parentHandle() const;
    // Reads this window's events; false once it was asked to close.
    bool stillOpen();

private:
    EditorWindow(void* display, const EditorSize& size);

    void* display = nullptr;
    unsigned long window = 0;
    unsigned long deleteWindow = 0;
    bool gone = false;
};

// Opens the plug-in's editor in `window` and runs its idle about every 10 ms
// until the window is closed, a CloseOnSignal is asked, or `carryOn` answers
// false; then closes the editor. Throws ToolFailure (plug-in) when the editor
// does not open.
void runEditor(PluginHost& plugin, EditorWindow& window, const std::function<bool()>& carryOn);
// The same wait without an editor: until a CloseOnSignal is asked or `carryOn`
// answers false.
void runWithoutEditor(const std::function<bool()>& carryOn);

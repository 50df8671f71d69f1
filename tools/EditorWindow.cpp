/*
 * Shows the plug-in's editor in an X11 window and keeps it running until something asks it to end.
 * editorSizeOf() gives the size, EditorWindow::open() makes and maps a window of that size, and
 * runEditor() opens the editor inside it and loops over idle calls. The loop ends on a signal, on
 * the closing of the window, or when the caller's carryOn answers false. Signals reach it through
 * one flag, closeAsked, set by the handlers that a CloseOnSignal object installs.
 */
#include "tools/EditorWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "tools/ToolFailure.h"

namespace {

// How often the editor's idle runs while the window is open (a host's GUI
// timer runs at about this rate).
constexpr std::chrono::milliseconds kIdleInterval{10};

volatile std::sig_atomic_t closeAsked = 0;
extern "C" void askToClose(int) { closeAsked = 1; }

struct EditorRect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

Display* displayOf(void* display) { return static_cast<Display*>(display); }

}  // namespace

CloseOnSignal::CloseOnSignal() {
    // Cleared before the handlers go in: an old request is forgotten, while a signal that comes
    // right after them is kept.
    closeAsked = 0;
    interruptBefore = std::signal(SIGINT, askToClose);
    terminateBefore = std::signal(SIGTERM, askToClose);
}

CloseOnSignal::~CloseOnSignal() {
    std::signal(SIGINT, interruptBefore);
    std::signal(SIGTERM, terminateBefore);
}

bool CloseOnSignal::asked() { return closeAsked != 0; }

EditorSize editorSizeOf(PluginHost& plugin) {
    if ((plugin.record().flags & effFlagsHasEditor) == 0)
        throw ToolFailure(exitcode::kPlugin, "the plug-in " + plugin.path() + " has no editor");
    EditorRect* rectangle = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &rectangle) == 0 || rectangle == nullptr)
        throw ToolFailure(exitcode::kPlugin, "the plug-in answered no editor rectangle");
    // The 16-bit edges are widened to int before the subtraction, so it cannot overflow; each side
    // must then lie in 1..8192.
    const int width = rectangle->right - rectangle->left;
    const int height = rectangle->bottom - rectangle->top;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw ToolFailure(exitcode::kPlugin, "the plug-in's editor rectangle is " + std::to_string(width) + " by " +
                                                 std::to_string(height) + " pixels");
    return {width, height};
}

std::unique_ptr<EditorWindow> EditorWindow::open(const EditorSize& size, std::string& reason) {
    const char* name = std::getenv("DISPLAY");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        // runEdit's window code compares the first text word for word to add its advice, so both
        // must change together.
        reason = name == nullptr || *name == '\0' ? "DISPLAY is not set"
                                                  : std::string("cannot open the X11 display \"") + name + "\"";
        return nullptr;
    }
    return std::unique_ptr<EditorWindow>(new EditorWindow(display, size));
}

// The top-level window the editor opens in, on a connection of its own.
EditorWindow::EditorWindow(void* connection, const EditorSize& size) : display(connection) {
    Display* x = displayOf(display);
    const int screen = DefaultScreen(x);
    window = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, static_cast<unsigned>(size.width),
                                 static_cast<unsigned>(size.height), 0, BlackPixel(x, screen), BlackPixel(x, screen));
    XStoreName(x, window, "Pulsetrail");
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    const unsigned char title[] = "Pulsetrail";
    XChangeProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, title,
                    static_cast<int>(sizeof title - 1));
    // The face has one size.
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = size.width;
        hints->min_height = hints->max_height = size.height;
        XSetWMNormalHints(x, window, hints);
        XFree(hints);
    }
    // Taking part in this protocol turns the close button into a message that stillOpen() reads;
    // without it the window manager may cut the connection instead.
    Atom protocol = XInternAtom(x, "WM_DELETE_WINDOW", False);
    deleteWindow = protocol;
    XSetWMProtocols(x, window, &protocol, 1);
    // Selected before mapping, so that the MapNotify awaited below is not missed; the same mask
    // brings the DestroyNotify for stillOpen().
    XSelectInput(x, window, StructureNotifyMask);
    XMapWindow(x, window);
    XEvent event;
    do XNextEvent(x, &event);
    while (event.type != MapNotify);
}

EditorWindow::~EditorWindow() {
    // A window already destroyed from outside must not be destroyed again, which would be an X
    // error.
    if (window != 0 && !gone) XDestroyWindow(displayOf(display), window);
    XCloseDisplay(displayOf(display));
}

void* EditorWindow::parentHandle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }

bool EditorWindow::stillOpen() {
    Display* x = displayOf(display);
    // XPending keeps this from blocking when no event waits. The close message is used up here, so
    // a caller has to stop at the first false.
    while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) return false;
        if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
            gone = true;
            return false;
        }
    }
    return true;
}

void runEditor(PluginHost& plugin, EditorWindow& window, const std::function<bool()>& carryOn) {
    if (plugin.dispatch(effEditOpen, 0, 0, window.parentHandle()) == 0)
        throw ToolFailure(exitcode::kPlugin, "the plug-in could not open its editor in an X11 window");
    while (!CloseOnSignal::asked() && window.stillOpen() && carryOn()) {
        plugin.dispatch(effEditIdle);
        std::this_thread::sleep_for(kIdleInterval);
    }
    // The editor closes while the EditorWindow object still exists, before its destructor takes
    // the parent window away.
    plugin.dispatch(effEditClose);
}

// Ctrl-C ends this wait through the same flag, so a CloseOnSignal has to be alive around it.
void runWithoutEditor(const std::function<bool()>& carryOn) {
    while (!CloseOnSignal::asked() && carryOn()) std::this_thread::sleep_for(kIdleInterval);
}

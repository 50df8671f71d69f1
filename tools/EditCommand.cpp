// pulsetrail edit: the plug-in's editor in a window of its own on the X11
// display, to set up a sound by ear and eye; on closing, the settings as the
// --set options that `pulsetrail render` takes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/CommandLine.h"
#include "tools/Commands.h"
#include "tools/ParameterTable.h"
#include "tools/PluginSetup.h"
#include "tools/ReadableSettings.h"
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace {

// How often the editor's idle runs while the window is open (a host's GUI
// timer runs at about this rate).
constexpr std::chrono::milliseconds kIdleInterval{10};

// Ctrl-C (or a TERM) in the shell closes the window as the close button does,
// so that the settings are still printed.
volatile std::sig_atomic_t closeAsked = 0;
extern "C" void askToClose(int) { closeAsked = 1; }

struct EditorRect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// The values of all parameters as the plug-in answers them.
std::vector<float> valuesOf(PluginHost& plugin) {
    std::vector<float> values(static_cast<std::size_t>(kParameterCount), 0.0f);
    for (std::int32_t i = 0; i < kParameterCount && i < plugin.parameterCount(); ++i)
        values[static_cast<std::size_t>(i)] = plugin.parameter(i);
    return values;
}

void saveOptions(TemporaryOutput& output, const std::vector<std::string>& settings) {
    const std::string& path = output.targetPath();
    std::FILE* file = fdopen(output.takeDescriptor(), "w");
    if (file == nullptr) throw ToolFailure(exitcode::kOutput, "cannot write " + path);
    bool written = true;
    for (const std::string& setting : settings)
        written = std::fprintf(file, "--set %s\n", setting.c_str()) > 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written) throw ToolFailure(exitcode::kOutput, "cannot write " + path);
    output.commit();
}

// The top-level window the editor opens in, on a connection of its own.
class EditWindow {
public:
    EditWindow(int width, int height) {
        const char* name = std::getenv("DISPLAY");
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            throw ToolFailure(exitcode::kOutput,
                              name == nullptr || *name == '\0'
                                  ? "edit: needs an X11 display, and DISPLAY is not set (pulsetrail screenshot "
                                    "saves a picture of the editor without one)"
                                  : std::string("edit: cannot open the X11 display \"") + name + "\"");
        }
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                     BlackPixel(display, screen));
        XStoreName(display, window, "Pulsetrail");
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const unsigned char title[] = "Pulsetrail";
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, title,
                        static_cast<int>(sizeof title - 1));
        // The face has one size.
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr) {
            hints->flags = PMinSize | PMaxSize;
            hints->min_width = hints->max_width = width;
            hints->min_height = hints->max_height = height;
            XSetWMNormalHints(display, window, hints);
            XFree(hints);
        }
        deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, window, &deleteWindow, 1);
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        XEvent event;
        do XNextEvent(display, &event);
        while (event.type != MapNotify);
    }
    ~EditWindow() {
        if (window != 0 && !gone) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    EditWindow(const EditWindow&) = delete;
    EditWindow& operator=(const EditWindow&) = delete;

    void* parentHandle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }

    // Reads this window's events; false once it was asked to close.
    bool stillOpen() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) return false;
            if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
                gone = true;
                return false;
            }
        }
        return true;
    }

private:
    Display* display = nullptr;
    ::Window window = 0;
    Atom deleteWindow = 0;
    bool gone = false;
};

}  // namespace

int runEdit(const std::vector<std::string>& arguments) {
    CommandLine line("edit", arguments);
    if (line.helpWanted()) {
        std::printf(
            "usage: pulsetrail edit [--plugin PATH] [--program N] [--set NAME=VALUE ...]\n"
            "                       [--save FILE]\n"
            "\n"
            "Opens the plug-in's editor in a window of its own (the X11 display named by\n"
            "DISPLAY); nothing is processed. When the window is closed (or on Ctrl-C), prints\n"
            "the settings that differ from the program (--program, --preset) as --set\n"
            "options for pulsetrail render, in the units the editor shows (feedback=29%%,\n"
            "sample-time=0.18s, pan5=L60), with the decimals it takes to give each value\n"
            "back exactly. Render with the same --program and --preset.\n"
            "\n"
            "  --program N, --set NAME=VALUE  the settings to start from, as in render\n"
            "  --save FILE          also write the options to FILE, one per line\n\n%s",
            kExitCodeHelp);
        return exitcode::kSuccess;
    }
    PluginSetup setup;
    std::string savePath;
    std::string value;
    while (!line.done()) {
        if (setup.takeOption(line)) continue;
        if (line.option("--save", value)) {
            savePath = value;
        } else {
            line.fail("takes no file names (see pulsetrail edit --help)");
        }
    }
    setup.parseSettings();
    // A file that cannot be written is found out before the editing, not after.
    std::unique_ptr<TemporaryOutput> saved;
    if (!savePath.empty()) saved = std::make_unique<TemporaryOutput>(savePath);
    // The program as --program and --preset give it: the settings printed are
    // what the editing (and the --set options) changed of it.
    std::vector<float> program;
    {
        PluginSetup programOnly = setup;
        programOnly.settings.clear();
        programOnly.writes.clear();
        program = valuesOf(*programOnly.load(44100.0f));
    }
    std::unique_ptr<PluginHost> plugin = setup.load(44100.0f);
    if ((plugin->record().flags & effFlagsHasEditor) == 0)
        throw ToolFailure(exitcode::kPlugin, "the plug-in " + plugin->path() + " has no editor");
    EditorRect* rectangle = nullptr;
    if (plugin->dispatch(effEditGetRect, 0, 0, &rectangle) == 0 || rectangle == nullptr)
        throw ToolFailure(exitcode::kPlugin, "the plug-in answered no editor rectangle");
    const int width = rectangle->right - rectangle->left;
    const int height = rectangle->bottom - rectangle->top;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw ToolFailure(exitcode::kPlugin, "the plug-in's editor rectangle is " + std::to_string(width) + " by " +
                                                 std::to_string(height) + " pixels");

    std::vector<std::string> settings;
    {
        // Ctrl-C closes the window from the moment it can be seen: the handlers
        // go in before it is shown, and the earlier ones come back afterwards.
        closeAsked = 0;
        struct CloseOnSignal {
            void (*interruptBefore)(int) = std::signal(SIGINT, askToClose);
            void (*terminateBefore)(int) = std::signal(SIGTERM, askToClose);
            ~CloseOnSignal() {
                std::signal(SIGINT, interruptBefore);
                std::signal(SIGTERM, terminateBefore);
            }
        } closeOnSignal;
        EditWindow window(width, height);
        if (plugin->dispatch(effEditOpen, 0, 0, window.parentHandle()) == 0)
            throw ToolFailure(exitcode::kPlugin, "the plug-in could not open its editor in an X11 window");
        while (closeAsked == 0 && window.stillOpen()) {
            plugin->dispatch(effEditIdle);
            std::this_thread::sleep_for(kIdleInterval);
        }
        plugin->dispatch(effEditClose);
        settings = parameters::readableChanges(program, valuesOf(*plugin));
    }
    plugin.reset();

    std::string options;
    for (const std::string& setting : settings) options += (options.empty() ? "--set " : " --set ") + setting;
    std::printf("%s\n", options.c_str());
    if (saved != nullptr) saveOptions(*saved, settings);
    return exitcode::kSuccess;
}

#include "tools/EditorPicture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "platform/TestHooks.h"
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace {

// The rectangle an editor answers to effEditGetRect: four 16-bit values.
struct EditorRect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// Where the host window sits on the stand-in's screen.
constexpr int kHostLeft = 100;
constexpr int kHostTop = 100;
// The emblem on the editor's face, a press on which shows the about panel.
constexpr int kEmblemX = 567;
constexpr int kEmblemY = 120;

using ChildWindowFromPointFunction = HWND(WINAPI*)(HWND, POINT);

// The stand-in's functions, found in the copy that the plug-in itself uses:
// the library beside it.
class WindowServices {
public:
    explicit WindowServices(const std::string& pluginPath) {
        char resolved[PATH_MAX];
        std::string plugin = realpath(pluginPath.c_str(), resolved) != nullptr ? resolved : pluginPath;
        std::size_t slash = plugin.rfind('/');
        std::string folder = slash == std::string::npos ? "." : plugin.substr(0, slash);
        path = folder + "/libpulsetrail-services.so";
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw ToolFailure(exitcode::kPlugin, "the editor needs the window services " + path + ": " + dlerror());
        createHostWindow = find<decltype(&ptCreateHostWindow)>("ptCreateHostWindow");
        paintWindow = find<decltype(&ptPaintWindow)>("ptPaintWindow");
        saveWindowPng = find<decltype(&ptSaveWindowPng)>("ptSaveWindowPng");
        setPointer = find<decltype(&ptSetPointer)>("ptSetPointer");
        queuePointer = find<decltype(&ptQueuePointer)>("ptQueuePointer");
        pressLeft = find<decltype(&ptPressLeft)>("ptPressLeft");
        clientToScreen = find<decltype(&ptClientToScreen)>("ptClientToScreen");
        destroyWindow = find<decltype(&DestroyWindow)>("DestroyWindow");
        // Not every version of the stand-in has it; only the about panel needs it.
        childWindowFromPoint =
            reinterpret_cast<ChildWindowFromPointFunction>(dlsym(library, "ChildWindowFromPoint"));
    }
    ~WindowServices() { dlclose(library); }
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;

    decltype(&ptCreateHostWindow) createHostWindow;
    decltype(&ptPaintWindow) paintWindow;
    decltype(&ptSaveWindowPng) saveWindowPng;
    decltype(&ptSetPointer) setPointer;
    decltype(&ptQueuePointer) queuePointer;
    decltype(&ptPressLeft) pressLeft;
    decltype(&ptClientToScreen) clientToScreen;
    decltype(&DestroyWindow) destroyWindow;
    ChildWindowFromPointFunction childWindowFromPoint;

private:
    template <class Function>
    Function find(const char* name) {
        void* symbol = dlsym(library, name);
        if (symbol == nullptr) {
            dlclose(library);
            throw ToolFailure(exitcode::kPlugin, "the window services " + path + " lack " + name);
        }
        return reinterpret_cast<Function>(symbol);
    }

    std::string path;
    void* library = nullptr;
};

bool endsWithPng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

}  // namespace

void saveEditorPicture(PluginHost& plugin, const std::string& pngPath, const EditorPictureOptions& options) {
    if (!endsWithPng(pngPath))
        throw ToolFailure(exitcode::kOutput, "cannot write " + pngPath + ": the picture is a PNG; name it .png");
    if ((plugin.record().flags & effFlagsHasEditor) == 0)
        throw ToolFailure(exitcode::kPlugin, "the plug-in " + plugin.path() + " has no editor");
    WindowServices services(plugin.path());
    TemporaryOutput output(pngPath);

    EditorRect* rectangle = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &rectangle) == 0 || rectangle == nullptr)
        throw ToolFailure(exitcode::kPlugin, "the plug-in answered no editor rectangle");
    int width = rectangle->right - rectangle->left;
    int height = rectangle->bottom - rectangle->top;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw ToolFailure(exitcode::kPlugin, "the plug-in's editor rectangle is " + std::to_string(width) + " by " +
                                                 std::to_string(height) + " pixels");

    HWND host = services.createHostWindow(kHostLeft, kHostTop, width, height);
    if (host == nullptr) throw ToolFailure(exitcode::kInternal, "cannot create a window for the editor");
    // The editor closes before the host's window goes, which takes the editor's with it.
    struct OpenEditor {
        PluginHost& plugin;
        WindowServices& services;
        HWND host;
        bool open = false;
        ~OpenEditor() {
            if (open) plugin.dispatch(effEditClose);
            services.destroyWindow(host);
        }
    } editor{plugin, services, host};

    if (plugin.dispatch(effEditOpen, 0, 0, host) == 0)
        throw ToolFailure(exitcode::kPlugin, "the plug-in did not open its editor");
    editor.open = true;
    services.paintWindow(host);
    plugin.dispatch(effEditIdle);

    if (options.about) {
        if (services.childWindowFromPoint == nullptr)
            throw ToolFailure(exitcode::kPlugin, "--about: these window services cannot find the editor's window "
                                                 "to press on (they have no ChildWindowFromPoint)");
        POINT emblem{kEmblemX, kEmblemY};
        HWND window = services.childWindowFromPoint(host, emblem);
        if (window == nullptr || window == host)
            throw ToolFailure(exitcode::kPlugin, "--about: no editor window under the emblem");
        POINT screen = services.clientToScreen(window, kEmblemX, kEmblemY);
        services.setPointer({screen.x, screen.y, 1, 0});
        PtPointerState released{screen.x, screen.y, 0, 0};
        services.queuePointer(&released, 1);
        services.pressLeft(window, kEmblemX, kEmblemY);
        plugin.dispatch(effEditIdle);
    }

    if (services.saveWindowPng(host, output.path().c_str()) != 1)
        throw ToolFailure(exitcode::kOutput, "cannot write " + pngPath + ": the picture could not be saved");
    output.commit();
}

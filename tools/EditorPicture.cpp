#include "tools/EditorPicture.h"

#include <cctype>
#include <cstdint>

#include "platform/HostServices.h"
#include "tools/TemporaryOutput.h"
#include "tools/ToolFailure.h"

namespace {

// The rectangle an editor answers to effEditGetRect: four 16-bit values.
struct EditorRect {
    // The plug-in supplies this layout itself, so the order top, left, bottom, right and the
    // 16-bit widths must stay as they are.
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

// The window layer that the plug-in's editor paints into: linked into the
// plug-in, which hands its table out through a private dispatcher request.
const PtHostServices& windowServices(PluginHost& plugin) {
    const auto* services = reinterpret_cast<const PtHostServices*>(
        plugin.dispatch(kHostServicesRequest, kHostServicesKey, kHostServicesVersion));
    // The tests run left to right, so a null answer is not read. A table larger than ours passes,
    // while a smaller one would lack members of the struct we read it as.
    if (services == nullptr || services->version != kHostServicesVersion || services->size < sizeof(PtHostServices))
        throw ToolFailure(exitcode::kPlugin,
                          "the plug-in " + plugin.path() + " offers no window services of ours to open its editor in");
    return *services;
}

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
    const PtHostServices& services = windowServices(plugin);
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
        const PtHostServices& services;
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
        POINT emblem{kEmblemX, kEmblemY};
        HWND window = services.childWindowFromPoint(host, emblem);
        if (window == nullptr || window == host)
            throw ToolFailure(exitcode::kPlugin, "--about: no editor window under the emblem");
        // The emblem takes the press and follows no drag, so no pointer needs scripting.
        services.pressLeft(window, kEmblemX, kEmblemY);
        plugin.dispatch(effEditIdle);
    }

    if (services.saveWindowPng(host, output.path().c_str()) != 1)
        throw ToolFailure(exitcode::kOutput, "cannot write " + pngPath + ": the picture could not be saved");
    output.commit();
}

// The LV2 UI's exported descriptor: the editor as an X11 UI (ui:X11UI) that
// needs the host's window (ui:parent), asks it for the face's size when it
// offers ui:resize, and takes the host's idle calls (ui:idleInterface).
//
// Every function the host calls holds the floating-point guard around an
// out-of-line call, as the plug-in's entries do.
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>

#include "base/Allocation.h"
#include "base/FloatingPointGuard.h"
#include "base/ModuleState.h"
#include "editor/FaceLayout.h"
#include "lv2/Ports.h"
#include "lv2/ui/EditorUi.h"
#include "resources/EmbeddedResources.h"

namespace {

// When the library loads: the editor finds its bitmaps and registers its
// window class through the module instance, the embedded resource table.
__attribute__((constructor)) void onLibraryLoad() { moduleInstance = const_cast<void*>(embeddedResourceModule()); }

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* feature = features; *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, uri) == 0) return (*feature)->data;
    return nullptr;
}

__attribute__((noinline)) LV2UI_Handle makeUi(const char* pluginUri, LV2UI_Write_Function write,
                                              LV2UI_Controller controller, LV2UI_Widget* widget,
                                              const LV2_Feature* const* features) {
    if (widget != nullptr) *widget = nullptr;
    if (pluginUri == nullptr || std::strcmp(pluginUri, kLv2PluginUri) != 0) return nullptr;
    // Without the host's window there is nowhere to show the face.
    const auto parent = reinterpret_cast<std::uintptr_t>(featureData(features, LV2_UI__parent));
    if (parent == 0) return nullptr;

    EditorUi* ui = allocateObject<EditorUi>(PortWriter{write, controller});
    if (ui == nullptr) return nullptr;
    if (!ui->open(parent)) {
        releaseObject(ui);
        return nullptr;
    }
    if (const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
        resize != nullptr && resize->ui_resize != nullptr)
        resize->ui_resize(resize->handle, kFaceWidth, kFaceHeight);
    if (widget != nullptr) *widget = reinterpret_cast<LV2UI_Widget>(ui->widget());
    return ui;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    const FloatingPointGuard guard;
    return makeUi(pluginUri, write, controller, widget, features);
}

__attribute__((noinline)) void releaseUi(LV2UI_Handle handle) { releaseObject(static_cast<EditorUi*>(handle)); }

void cleanup(LV2UI_Handle handle) {
    const FloatingPointGuard guard;
    releaseUi(handle);
}

__attribute__((noinline)) void takePortEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size,
                                             std::uint32_t protocol, const void* buffer) {
    if (handle != nullptr) static_cast<EditorUi*>(handle)->portEvent(port, size, protocol, buffer);
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
               const void* buffer) {
    const FloatingPointGuard guard;
    takePortEvent(handle, port, size, protocol, buffer);
}

__attribute__((noinline)) void idleUi(LV2UI_Handle handle) {
    if (handle != nullptr) static_cast<EditorUi*>(handle)->idle();
}

// 0: the UI stays open.
int idle(LV2UI_Handle handle) {
    const FloatingPointGuard guard;
    idleUi(handle);
    return 0;
}

const LV2UI_Idle_Interface idleInterface{idle};

__attribute__((noinline)) const void* interfaceFor(const char* uri) {
    if (uri == nullptr) return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    return nullptr;
}

const void* extensionData(const char* uri) {
    const FloatingPointGuard guard;
    return interfaceFor(uri);
}

const LV2UI_Descriptor descriptor{kLv2UiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}

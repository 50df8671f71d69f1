/*
 * Opens a host window, drives painting and presses through SendMessageA, and flattens a window
 * tree into a PNG. The functions share the layer's state and look windows up by handle under its
 * lock, while messages go out with the lock released. Saving sends no paint: it reads the surfaces
 * as they stand, so painting has to come first for a current picture.
 */
#include "platform/HostWindow.h"

#include <new>
#include <vector>

#include "platform/PngWriter.h"
#include "platform/ServiceState.h"

using namespace services;

namespace {

constexpr const char* kHostClassName = "PulsetrailServicesHost";
// The layer's own class belongs to no module; this stands for its instance.
const HINSTANCE kHostInstance = makeHandle<HINSTANCE>(0x1);

// The window's client area with its visible children drawn over it, later
// children over earlier ones.
void compose(ServiceState& services, const Window& window, Surface& out) {
    out = window.surface;
    out.monochrome = false;
    for (std::uintptr_t childHandle : window.children) {
        const Window* child = services.findWindow(childHandle);
        if (child == nullptr || !isVisible(*child)) continue;
        Surface picture;
        compose(services, *child, picture);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                // A child's position counts from its parent's corner. The sum is widened so that
                // it cannot overflow, and pixels outside the parent are dropped: with child->x at
                // -3, columns 0..2 land on -3..-1 and vanish, and column 3 lands on 0.
                const long long tx = static_cast<long long>(child->x) + x;
                const long long ty = static_cast<long long>(child->y) + y;
                if (tx >= 0 && ty >= 0 && tx < out.width && ty < out.height)
                    out.at(static_cast<int>(tx), static_cast<int>(ty)) = picture.at(x, y);
            }
        }
    }
}

}  // namespace

extern "C" {

LRESULT ptPressLeft(HWND window, int x, int y) {
    return SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}

HWND ptCreateHostWindow(int x, int y, int width, int height) {
    ServiceState& services = state();
    {
        Lock lock(services.mutex);
        const ClassKey key{foldedName(kHostClassName), kHostInstance};
        // The class is registered by the first call only; later calls find the key and go straight
        // to creating the window.
        if (services.classes.count(key) == 0) {
            try {
                WindowClass& added = services.classes[key];
                added.name = kHostClassName;
                added.instance = kHostInstance;
                added.procedure = DefWindowProcA;
                added.background = makeHandle<HBRUSH>(services.systemColourBrushes[COLOR_BTNFACE]);
                added.internal = true;
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
    }
    return CreateWindowExA(0, kHostClassName, "Host", WS_OVERLAPPED | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                           kHostInstance, nullptr);
}

void ptPaintWindow(HWND window) {
    ServiceState& services = state();
    if (!IsWindow(window)) return;
    SendMessageA(window, WM_PAINT, 0, 0);
    // Handles are gathered under the lock and painted after its release, because a window
    // procedure may change the list of children. A child destroyed in between fails the IsWindow
    // test of its own call.
    std::vector<std::uintptr_t> children;
    {
        Lock lock(services.mutex);
        if (const Window* found = services.findWindow(handleNumber(window))) {
            for (std::uintptr_t child : found->children) {
                const Window* childWindow = services.findWindow(child);
                if (childWindow != nullptr && isVisible(*childWindow)) children.push_back(child);
            }
        }
    }
    for (std::uintptr_t child : children) ptPaintWindow(makeHandle<HWND>(child));
}

int ptSaveWindowPng(HWND window, const char* path) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Window* found = services.findWindow(handleNumber(window));
    if (found == nullptr) return 0;
    Surface picture;
    compose(services, *found, picture);
    return writePng(picture, path) ? 1 : 0;
}

}  // extern "C"

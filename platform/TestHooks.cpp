// The hooks of platform/TestHooks.h that are not about the pointer.
#include "platform/TestHooks.h"

#include <memory>
#include <new>

#include "platform/PngWriter.h"
#include "platform/ServiceState.h"

using namespace services;

namespace {

constexpr const char* kHostClassName = "PulsetrailServicesHost";
// The layer's own class belongs to no module; this stands for its instance.
const HINSTANCE kHostInstance = makeHandle<HINSTANCE>(0x1);

// Looks at the window's own bit only. The walks below stop at a hidden child, which hides its
// descendants too.
bool visible(const Window& window) { return (window.style & WS_VISIBLE) != 0; }

// The window's client area with its visible children drawn over it, later
// children over earlier ones.
void compose(ServiceState& services, const Window& window, Surface& out) {
    out = window.surface;
    out.monochrome = false;
    for (std::uintptr_t childHandle : window.children) {
        const Window* child = services.findWindow(childHandle);
        if (child == nullptr || !visible(*child)) continue;
        Surface picture;
        // The child is composed whole before it is copied, so its own children are clipped to it
        // first.
        compose(services, *child, picture);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                // Widened so that position plus offset cannot overflow an int. Pixels outside the
                // parent are dropped: for a child at x = -5, columns 0 to 4 are skipped and column
                // 5 lands at 0.
                const long long tx = static_cast<long long>(child->x) + x;
                const long long ty = static_cast<long long>(child->y) + y;
                if (tx >= 0 && ty >= 0 && tx < out.width && ty < out.height)
                    out.at(static_cast<int>(tx), static_cast<int>(ty)) = picture.at(x, y);
            }
        }
    }
}

// Searches from the topmost child down and lets the first visible one covering the point answer,
// in its own coordinates: (30, 40) over a child at (10, 15) becomes (20, 25) there. This avoids
// composing a whole picture for one pixel.
COLORREF pixelAt(ServiceState& services, const Window& window, long long x, long long y) {
    for (auto it = window.children.rbegin(); it != window.children.rend(); ++it) {
        const Window* child = services.findWindow(*it);
        if (child == nullptr || !visible(*child)) continue;
        const long long cx = x - child->x;
        const long long cy = y - child->y;
        if (cx >= 0 && cy >= 0 && cx < child->surface.width && cy < child->surface.height)
            return pixelAt(services, *child, cx, cy);
    }
    // Nested calls arrive with a point already inside the window, so only the outermost caller's
    // point can fail this test.
    if (x < 0 || y < 0 || x >= window.surface.width || y >= window.surface.height) return CLR_INVALID;
    return visibleColour(window.surface, static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

extern "C" {

// Returns the procedure's answer once it has run. The lock is not taken here, because the send may
// wait for the window's own thread. The position is in client coordinates, packed as 16 bits each:
// (3, 2) becomes 0x00020003.
LRESULT ptPressLeft(HWND window, int x, int y) {
    return SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}

// For an unknown window the origin stays (0, 0) and the point comes back unshifted.
POINT ptClientToScreen(HWND window, int x, int y) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    POINT origin{0, 0};
    clientOrigin(handleNumber(window), origin);
    return POINT{origin.x + x, origin.y + y};
}

HWND ptCreateHostWindow(int x, int y, int width, int height) {
    ServiceState& services = state();
    {
        // The lock covers the class registration only and is released before the window is
        // created.
        Lock lock(services.mutex);
        const ClassKey key{foldedName(kHostClassName), kHostInstance};
        if (services.classes.count(key) == 0) {
            try {
                WindowClass& added = services.classes[key];
                added.name = kHostClassName;
                added.instance = kHostInstance;
                added.procedure = DefWindowProcA;
                added.background = makeHandle<HBRUSH>(services.systemColourBrushes[COLOR_BTNFACE]);
                // Keeps the class through a reset, so a later call finds it already registered,
                // and leaves it out of ptRegisteredClasses.
                added.internal = true;
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
    }
    // The instance is half of the class key, so it must be the one registered above.
    return CreateWindowExA(0, kHostClassName, "Host", WS_OVERLAPPED | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                           kHostInstance, nullptr);
}

// Paints the window first, then its visible children, each with their own subtrees. The window
// passed in is painted even if it is hidden.
void ptPaintWindow(HWND window) {
    ServiceState& services = state();
    if (!IsWindow(window)) return;
    SendMessageA(window, WM_PAINT, 0, 0);
    // The handles are copied so that no lock is held and no list is being walked while procedures
    // run; these may create or destroy windows. A child that went meanwhile is caught by the
    // IsWindow test of its own call.
    std::vector<std::uintptr_t> children;
    {
        Lock lock(services.mutex);
        if (const Window* found = services.findWindow(handleNumber(window))) {
            for (std::uintptr_t child : found->children) {
                const Window* childWindow = services.findWindow(child);
                if (childWindow != nullptr && visible(*childWindow)) children.push_back(child);
            }
        }
    }
    for (std::uintptr_t child : children) ptPaintWindow(makeHandle<HWND>(child));
}

// Includes the visible children; an unknown window gives CLR_INVALID, as does a point that nothing
// covers.
COLORREF ptWindowPixel(HWND window, int x, int y) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Window* found = services.findWindow(handleNumber(window));
    return found != nullptr ? pixelAt(services, *found, x, y) : CLR_INVALID;
}

// Reads the context's surface alone, so for a window context the children do not show. A screen
// context has no surface and gives CLR_INVALID.
COLORREF ptContextPixel(HDC dc, int x, int y) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Context* context = services.findContext(handleNumber(dc));
    const Surface* surface = context != nullptr ? services.surfaceOf(*context) : nullptr;
    if (surface == nullptr || !surface->contains(x, y)) return CLR_INVALID;
    return visibleColour(*surface, x, y);
}

// On 0 the size is left untouched.
int ptBitmapSize(HBITMAP bitmap, SIZE* size) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Bitmap* found = services.findBitmap(handleNumber(bitmap));
    if (found == nullptr || size == nullptr) return 0;
    *size = SIZE{found->surface.width, found->surface.height};
    return 1;
}

// Answers -1 for a handle that is no bitmap, so that it differs from a colour bitmap's 0.
int ptBitmapIsMonochrome(HBITMAP bitmap) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Bitmap* found = services.findBitmap(handleNumber(bitmap));
    return found == nullptr ? -1 : (found->surface.monochrome ? 1 : 0);
}

// The picture is a composed copy, so the window's own surface is unchanged. The lock is held until
// the file is written.
int ptSaveWindowPng(HWND window, const char* path) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Window* found = services.findWindow(handleNumber(window));
    if (found == nullptr) return 0;
    Surface picture;
    compose(services, *found, picture);
    return writePng(picture, path) ? 1 : 0;
}

// Saves the bare surface, without child windows; a monochrome one is widened by writePng.
int ptSaveContextPng(HDC dc, const char* path) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Context* context = services.findContext(handleNumber(dc));
    const Surface* surface = context != nullptr ? services.surfaceOf(*context) : nullptr;
    return surface != nullptr && writePng(*surface, path) ? 1 : 0;
}

// Counts bitmaps, fonts, brushes and palettes. Stock objects are left out, so the count is 0 after
// a reset.
int ptLiveGdiObjects(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    int count = 0;
    for (const auto& entry : services.objects)
        if (!entry.second->stock && entry.second->kind != ObjectKind::context) ++count;
    return count;
}

int ptLiveDeviceContexts(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    int count = 0;
    for (const auto& entry : services.objects)
        if (entry.second->kind == ObjectKind::context) ++count;
    return count;
}

// Host windows and children are counted too.
int ptLiveWindows(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    return static_cast<int>(services.windows.size());
}

int ptRegisteredClasses(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    int count = 0;
    for (const auto& entry : services.classes)
        if (!entry.second.internal) ++count;
    return count;
}

// LoadBitmapA refuses the id on each call until the list is cleared or the services are reset.
// Adding an id twice changes nothing.
void ptFailBitmapLoad(int id) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    try {
        services.failingBitmapIds.push_back(id);
    } catch (const std::bad_alloc&) {
    }
}

void ptClearBitmapLoadFailures(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    services.failingBitmapIds.clear();
}

// Also drops the pointer script and the listed load failures. Handles held from before find
// nothing afterwards, except those of stock objects.
void ptResetServices(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    services.reset();
}

}  // extern "C"

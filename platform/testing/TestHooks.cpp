// The hooks of platform/testing/TestHooks.h that read what the layer holds,
// start it again, and the hooks' table.
#include "platform/testing/TestHooks.h"

#include "platform/MessageDelivery.h"
#include "platform/PngWriter.h"
#include "platform/ServiceState.h"
#include "platform/X11Display.h"
#include "platform/testing/ScriptedServices.h"

using namespace services;

namespace {

// Recurses into the child under the point, shifting the coordinates to that child's own origin at
// each level, and reads a surface only where no visible child matches. The wide integers keep the
// subtraction of child offsets from overflowing an int. With a child at (10, 20), the point (15,
// 22) becomes (5, 2) in it.
COLORREF pixelAt(ServiceState& services, const Window& window, long long x, long long y) {
    // Runs from the back of the list because the first match wins: where siblings overlap, the
    // later one counts as being on top.
    for (auto it = window.children.rbegin(); it != window.children.rend(); ++it) {
        const Window* child = services.findWindow(*it);
        // Skipping a hidden child also skips everything nested in it.
        if (child == nullptr || !isVisible(*child)) continue;
        const long long cx = x - child->x;
        const long long cy = y - child->y;
        if (cx >= 0 && cy >= 0 && cx < child->surface.width && cy < child->surface.height)
            return pixelAt(services, *child, cx, cy);
    }
    if (x < 0 || y < 0 || x >= window.surface.width || y >= window.surface.height) return CLR_INVALID;
    // The bounds check above makes the narrowing to int lossless.
    return visibleColour(window.surface, static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

extern "C" {

POINT ptClientToScreen(HWND window, int x, int y) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    POINT origin{0, 0};
    clientOrigin(handleNumber(window), origin);
    return POINT{origin.x + x, origin.y + y};
}

COLORREF ptWindowPixel(HWND window, int x, int y) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Window* found = services.findWindow(handleNumber(window));
    return found != nullptr ? pixelAt(services, *found, x, y) : CLR_INVALID;
}

COLORREF ptContextPixel(HDC dc, int x, int y) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Context* context = services.findContext(handleNumber(dc));
    const Surface* surface = context != nullptr ? services.surfaceOf(*context) : nullptr;
    // An unknown context and one without a surface both end here, before the surface is read.
    if (surface == nullptr || !surface->contains(x, y)) return CLR_INVALID;
    return visibleColour(*surface, x, y);
}

int ptBitmapSize(HBITMAP bitmap, SIZE* size) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Bitmap* found = services.findBitmap(handleNumber(bitmap));
    // Zero also covers a null `size`; nothing is written in either case.
    if (found == nullptr || size == nullptr) return 0;
    *size = SIZE{found->surface.width, found->surface.height};
    return 1;
}

int ptBitmapIsMonochrome(HBITMAP bitmap) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Bitmap* found = services.findBitmap(handleNumber(bitmap));
    return found == nullptr ? -1 : (found->surface.monochrome ? 1 : 0);
}

int ptSaveContextPng(HDC dc, const char* path) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    const Context* context = services.findContext(handleNumber(dc));
    const Surface* surface = context != nullptr ? services.surfaceOf(*context) : nullptr;
    // The null test comes first, so `writePng` runs only with a surface; a failed write answers 0
    // as well.
    return surface != nullptr && writePng(*surface, path) ? 1 : 0;
}

int ptLiveGdiObjects(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    int count = 0;
    // Contexts share this table with the drawing objects, so they are left out here and counted by
    // ptLiveDeviceContexts.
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

// Everything but the stock objects and the layer's own class goes.
void ptResetServices(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    // The display and the pending sends are dealt with while the window table is still filled; it
    // is emptied only afterwards.
    x11Display().closeAll();
    abandonAllSends(services);
    services.windows.clear();
    for (auto it = services.classes.begin(); it != services.classes.end();) {
        if (it->second.internal) {
            // The table was cleared as a whole, so the surviving class has its window count set
            // back by hand.
            it->second.liveWindows = 0;
            ++it;
        } else {
            // `erase` answers the next entry, which is why the loop header has no increment.
            it = services.classes.erase(it);
        }
    }
    for (auto it = services.objects.begin(); it != services.objects.end();) {
        if (it->second->stock) {
            // The contexts that could hold a stock object selected are erased by this same loop,
            // so no selection remains to count.
            it->second->selections = 0;
            ++it;
        } else {
            it = services.objects.erase(it);
        }
    }
    // The default bitmap outlives the reset, so its contents are put back to a single zero pixel
    // in case a test drew on it.
    if (Bitmap* bitmap = services.findBitmap(services.defaultBitmap)) bitmap->surface.pixels.assign(1, 0);
    // Both calls rely on the lock taken at the top. The script stays installed after a reset, so
    // the pointer reads as up at the origin until a test scripts it.
    clearScript();
    useScriptedServices(services);
    setError(0);
}

const PtTestHooks* ptTestHooks(void) {
    // The entries are matched to the fields of PtTestHooks by position, so a change of order there
    // must be repeated here. Being static, the table stays valid after the call, and callers may
    // keep the pointer while the library is loaded.
    static const PtTestHooks table{
        sizeof(PtTestHooks),  kTestHooksVersion, ptSetPointer,        ptQueuePointer,
        ptPointerOverran,     ptClientToScreen,  ptWindowPixel,       ptLiveGdiObjects,
        ptLiveDeviceContexts, ptLiveWindows,     ptRegisteredClasses, ptResetServices,
    };
    return &table;
}

}  // extern "C"

/*
 * Builds the tables that turn handle numbers into objects and windows, and answers lookups in
 * them. The constructor fills in the stock objects when state() is first called; later objects and
 * windows draw their numbers from the same counter, so a number never names both an object and a
 * window. Lookups answer null for an unknown number, and surfaceOf, releaseSelections and
 * clientOrigin build on that. None of these functions takes the mutex, so callers hold it across a
 * lookup and the use of the pointer it gives.
 */
#include "platform/ServiceState.h"

#include <cctype>

namespace services {

// One value per thread, so a failure on one thread does not overwrite the error another is about
// to read.
thread_local DWORD lastError = 0;

void setError(DWORD error) { lastError = error; }

ServiceState::ServiceState() {
    auto defaultImage = std::make_unique<Bitmap>();
    defaultImage->stock = true;
    defaultImage->surface.width = 1;
    defaultImage->surface.height = 1;
    defaultImage->surface.monochrome = true;
    defaultImage->surface.pixels.assign(1, 0);
    defaultBitmap = addObject(std::move(defaultImage));

    auto font = std::make_unique<Font>();
    font->stock = true;
    font->attributes.height = 16;  // the system font: a 16-pixel cell, bold
    font->attributes.weight = FW_BOLD;
    font->attributes.face = "System";
    systemFont = addObject(std::move(font));

    auto palette = std::make_unique<Palette>();
    palette->stock = true;
    defaultPalette = addObject(std::move(palette));

    auto white = std::make_unique<Brush>();
    white->stock = true;
    white->colour = 0x00FFFFFF;
    whiteBrush = addObject(std::move(white));

    for (int index = 0; index < 31; ++index) {
        auto brush = std::make_unique<Brush>();
        brush->stock = true;
        brush->colour = systemColour(index);
        systemColourBrushes[index] = addObject(std::move(brush));
    }
}

std::uintptr_t ServiceState::addObject(std::unique_ptr<GdiObject> object) {
    // The counter is raised before use: from 0x10000 the first handle is 0x10004. So 0 is never
    // handed out and can stand for "none".
    nextHandle += 4;
    objects[nextHandle] = std::move(object);
    return nextHandle;
}

GdiObject* ServiceState::findObject(std::uintptr_t handle) {
    auto found = objects.find(handle);
    return found == objects.end() ? nullptr : found->second.get();
}

std::uintptr_t ServiceState::addWindow(std::unique_ptr<Window> window) {
    nextHandle += 4;
    window->id = nextHandle;
    // The id is written before the move, because afterwards `window` no longer owns anything.
    windows[nextHandle] = std::move(window);
    return nextHandle;
}

Window* ServiceState::findWindow(std::uintptr_t handle) {
    auto found = windows.find(handle);
    return found == windows.end() ? nullptr : found->second.get();
}

Surface* ServiceState::surfaceOf(const Context& context) {
    switch (context.type) {
        case ContextType::memory: {
            Bitmap* bitmap = findBitmap(context.bitmap);
            return bitmap != nullptr ? &bitmap->surface : nullptr;
        }
        case ContextType::window:
        case ContextType::paint: {
            Window* window = findWindow(context.window);
            return window != nullptr ? &window->surface : nullptr;
        }
        case ContextType::screen:
            break;
    }
    return nullptr;
}

void ServiceState::releaseSelections(Context& context) {
    for (std::uintptr_t* slot : {&context.bitmap, &context.font, &context.brush, &context.palette}) {
        // An empty slot holds 0, which finds nothing, so a second call lowers no count twice.
        if (GdiObject* object = findObject(*slot)) --object->selections;
        *slot = 0;
    }
}

ServiceState& state() {
    static ServiceState instance;
    return instance;
}

COLORREF systemColour(int index) {
    // Indices 0..30 of GetSysColor on a current Windows.
    static const COLORREF colours[31] = {0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
                                         0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
                                         0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
                                         0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800, 0xF0F0F0};
    // An index outside the table gives 0, the same answer as a black entry.
    return index >= 0 && index < 31 ? colours[index] : 0;
}

std::string foldedName(const char* name) {
    std::string folded = name != nullptr ? name : "";
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 may be.
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// Adds up positions from the window to its topmost ancestor: a child at (10, 20) in a top-level
// window at (100, 50) gives (110, 70). A missing window or ancestor answers false and leaves the
// partial sum in `origin`.
bool clientOrigin(std::uintptr_t handle, POINT& origin) {
    ServiceState& services = state();
    origin = POINT{0, 0};
    for (Window* window = services.findWindow(handle); window != nullptr;
         window = services.findWindow(window->parent)) {
        origin.x += window->x;
        origin.y += window->y;
        if (window->parent == 0) return true;
    }
    return false;
}

}  // namespace services

extern "C" {

DWORD WINAPI GetLastError(void) { return services::lastError; }

void WINAPI SetLastError(DWORD error) { services::lastError = error; }

}  // extern "C"

// The state behind our stand-in for the Windows services: the tables that turn
// handles into objects, the window classes and windows, the stock objects and
// the last error. One instance per process, behind one lock, as the services
// of a Windows session are shared by a host and every plug-in it loads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Surface.h"
#include "platform/WindowServices.h"

namespace services {

enum class ObjectKind { bitmap, font, brush, palette, context };

struct GdiObject {
    explicit GdiObject(ObjectKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    ObjectKind kind;
    bool stock = false;  // never deleted, never counted, may be selected anywhere
    int selections = 0;  // contexts it is selected into; a selected object cannot be deleted
};

struct Bitmap : GdiObject {
    Bitmap() : GdiObject(ObjectKind::bitmap) {}
    Surface surface;
};

struct FontAttributes {
    int height = 0;
    int width = 0;
    int weight = 0;
    bool italic = false;
    std::string face;
};

struct Font : GdiObject {
    Font() : GdiObject(ObjectKind::font) {}
    FontAttributes attributes;
};

struct Brush : GdiObject {
    Brush() : GdiObject(ObjectKind::brush) {}
    COLORREF colour = 0;
};

struct Palette : GdiObject {
    Palette() : GdiObject(ObjectKind::palette) {}
};

enum class ContextType { memory, window, paint, screen };

struct Context : GdiObject {
    Context() : GdiObject(ObjectKind::context) {}
    ContextType type = ContextType::memory;
    std::uintptr_t bitmap = 0;  // memory contexts only
    std::uintptr_t font = 0;
    std::uintptr_t brush = 0;
    std::uintptr_t palette = 0;
    std::uintptr_t window = 0;  // window and paint contexts only
    COLORREF background = 0x00FFFFFF;
    COLORREF text = 0;
    int backgroundMode = OPAQUE;
};

// Class names compare without regard to case, as on Windows.
using ClassKey = std::pair<std::string, HINSTANCE>;

struct WindowClass {
    std::string name;
    HINSTANCE instance = nullptr;
    WNDPROC procedure = nullptr;
    int windowExtraBytes = 0;
    HBRUSH background = nullptr;
    int liveWindows = 0;
    bool internal = false;  // the layer's own host-window class
};

struct Window {
    std::uintptr_t id = 0;
    ClassKey classKey;
    WNDPROC procedure = nullptr;
    std::uintptr_t parent = 0;
    std::vector<std::uintptr_t> children;  // in creation order; later ones lie on top
    int x = 0;                             // position in the parent's client area, or on the screen
    int y = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    HMENU menu = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extraBytes;
    std::string title;
    Surface surface;  // the client area
    bool destroying = false;
    // The thread that created the window runs its procedure; a default id
    // (the thread has ended) lets any thread run it.
    std::thread::id owner;
    // Shown in an X11 window of the display (platform/X11Display.h).
    bool onDisplay = false;
    // Messages posted to the window, taken by PeekMessageA on its thread.
    std::deque<MSG> posted;
};

// A message sent to a window from a thread other than its own: the sender
// waits until the window's thread has run it (or the window went).
struct PendingSend {
    std::uintptr_t window = 0;
    UINT message = 0;
    WPARAM first = 0;
    LPARAM second = 0;
    std::thread::id target;
    LRESULT result = 0;
    bool done = false;
};

// What a test puts in place of the pointer while no window is on the display,
// and of the loading of a bitmap (platform/testing/). A library without the
// test hooks has none: there both buttons read as up, the cursor stands at the
// origin and every bitmap of the resource table loads. Called with the
// layer's lock held.
struct ServiceOverrides {
    SHORT (*keyState)(int key);
    POINT (*cursorPosition)();
    bool (*refusesBitmap)(int id);
};

class ServiceState {
public:
    ServiceState();
    ServiceState(const ServiceState&) = delete;
    ServiceState& operator=(const ServiceState&) = delete;

    std::recursive_mutex mutex;

    // Handles are numbers from a counter, never addresses, so a stale handle
    // can never name a newer object.
    std::uintptr_t addObject(std::unique_ptr<GdiObject> object);
    GdiObject* findObject(std::uintptr_t handle);
    template <class T>
    T* find(std::uintptr_t handle, ObjectKind kind) {
        GdiObject* object = findObject(handle);
        return object != nullptr && object->kind == kind ? static_cast<T*>(object) : nullptr;
    }
    Context* findContext(std::uintptr_t handle) { return find<Context>(handle, ObjectKind::context); }
    Bitmap* findBitmap(std::uintptr_t handle) { return find<Bitmap>(handle, ObjectKind::bitmap); }
    void removeObject(std::uintptr_t handle) { objects.erase(handle); }

    std::uintptr_t addWindow(std::unique_ptr<Window> window);
    Window* findWindow(std::uintptr_t handle);
    void removeWindow(std::uintptr_t handle) { windows.erase(handle); }

    // The surface a context draws into: null for the screen context.
    Surface* surfaceOf(const Context& context);

    // Detaches everything selected into the context, so that it can go.
    void releaseSelections(Context& context);

    // Stock objects, made once and kept for the life of the process.
    std::uintptr_t defaultBitmap = 0;  // the 1 x 1 monochrome bitmap of a fresh memory context
    std::uintptr_t systemFont = 0;
    std::uintptr_t defaultPalette = 0;
    std::uintptr_t whiteBrush = 0;
    std::uintptr_t systemColourBrushes[31] = {};

    std::map<std::uintptr_t, std::unique_ptr<GdiObject>> objects;
    std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
    std::map<ClassKey, WindowClass> classes;
    const ServiceOverrides* overrides = nullptr;

    // Sends waiting for their window's thread, behind their own lock (never
    // taken while `mutex` is wanted by the same thread).
    std::mutex sendMutex;
    std::condition_variable sendDone;
    std::vector<PendingSend*> pendingSends;

private:
    std::uintptr_t nextHandle = 0x10000;
};

ServiceState& state();
using Lock = std::lock_guard<std::recursive_mutex>;

// The thread's last error, as GetLastError answers it.
void setError(DWORD error);

// Handle <-> number.
template <class Handle>
std::uintptr_t handleNumber(Handle handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}
template <class Handle>
Handle makeHandle(std::uintptr_t number) {
    return reinterpret_cast<Handle>(number);
}

// The system colours of a current Windows (GetSysColor); COLOR_BTNFACE is 0xF0F0F0.
COLORREF systemColour(int index);

inline bool isVisible(const Window& window) { return (window.style & WS_VISIBLE) != 0; }

// Lower-case copy of a class name, for comparisons without regard to case.
std::string foldedName(const char* name);

// Screen position of a window's client origin, and whether every ancestor is alive.
bool clientOrigin(std::uintptr_t window, POINT& origin);

}  // namespace services

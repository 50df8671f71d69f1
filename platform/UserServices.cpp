// Window classes, windows, window data, messages and window contexts (USER32),
// and COMCTL32's one call.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/MessageDelivery.h"
#include "platform/ServiceState.h"
#include "platform/WindowServices.h"
#include "platform/X11Display.h"

using namespace services;

namespace {

ATOM nextAtom = 0xC000;  // class atoms are taken from the string-atom range, as on Windows

// Turns a class's background brush into the pixel value that fills a new window. A real brush is
// looked up first; handles start above 0x10000, so none can be mistaken for a colour index. A
// brush value of 16 means index 15, 0xF0F0F0. A null or unknown brush gives 0, black.
std::uint32_t backgroundPixel(ServiceState& services, HBRUSH brush) {
    if (const Brush* found = services.find<Brush>(handleNumber(brush), ObjectKind::brush))
        return pixelFromColour(found->colour);
    // A system colour index plus one stands for that colour's brush.
    const auto number = handleNumber(brush);
    if (number >= 1 && number <= 31) return pixelFromColour(systemColour(static_cast<int>(number) - 1));
    return 0;
}

// Makes a window, paint or screen context with the stock font, brush and palette selected. Its
// `bitmap` stays 0, since surfaceOf finds the pixels through `window`; a screen context passes 0
// there. The caller holds the lock.
HDC makeWindowContext(ServiceState& services, std::uintptr_t window, ContextType type) {
    try {
        auto context = std::make_unique<Context>();
        context->type = type;
        context->window = window;
        context->font = services.systemFont;
        context->brush = services.whiteBrush;
        context->palette = services.defaultPalette;
        // Each selection is counted here because releaseSelections lowers the count of whatever
        // the slots hold when the context goes.
        for (std::uintptr_t handle : {context->font, context->brush, context->palette})
            ++services.findObject(handle)->selections;
        return makeHandle<HDC>(services.addObject(std::move(context)));
    } catch (const std::bad_alloc&) {
        setError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

void dropContext(ServiceState& services, HDC dc) {
    if (Context* context = services.findContext(handleNumber(dc))) {
        // What the context drew reaches the display when it is given back.
        if (Window* window = services.findWindow(context->window); window != nullptr && window->onDisplay)
            x11Display().show(context->window, window->surface);
        // The selections are released before the removal, which destroys the context and the slots
        // that name them. An unknown handle does nothing at all.
        services.releaseSelections(*context);
        services.removeObject(handleNumber(dc));
    }
}

// Reads or writes one slot of a window's data. `width` is 4 for the 32-bit
// forms and the pointer size for the Ptr forms; the 32-bit forms keep and
// answer only 32 bits, as on Windows.
bool windowData(Window& window, int index, int width, LONG_PTR* read, const LONG_PTR* write) {
    // Only the user data is reached through `slot`. The other named indices return from inside the
    // switch, and what is left is taken as an offset into the extra bytes. In each case the old
    // value is read before the new one is written, so setData gets both from one call.
    LONG_PTR* slot = nullptr;
    LONG_PTR style = 0;
    switch (index) {
        case GWLP_USERDATA:
            slot = &window.userData;
            break;
        case GWL_STYLE:
        case GWL_EXSTYLE:
            style = index == GWL_STYLE ? window.style : window.exStyle;
            // The cast to LONG sign-extends: a style of 0x80000000 reads as a negative number, in
            // the Ptr form too.
            if (read != nullptr) *read = static_cast<LONG>(style);
            if (write != nullptr) (index == GWL_STYLE ? window.style : window.exStyle) = static_cast<DWORD>(*write);
            return true;
        case GWLP_WNDPROC:
            // Where pointers are 8 bytes, the 32-bit form is refused, since it would cut the
            // procedure's address in half. Where they are 4 bytes, both forms pass.
            if (width != static_cast<int>(sizeof(LONG_PTR)) && sizeof(LONG_PTR) > 4) return false;
            if (read != nullptr) *read = reinterpret_cast<LONG_PTR>(window.procedure);
            if (write != nullptr) window.procedure = reinterpret_cast<WNDPROC>(*write);
            return true;
        case GWLP_HINSTANCE:
            if (read != nullptr) *read = reinterpret_cast<LONG_PTR>(window.instance);
            // The instance can be read but not set: a write answers false, which setData reports
            // as ERROR_INVALID_INDEX.
            return write == nullptr;
        case GWLP_ID:
            // The id of a child window is what was passed as its menu at creation, so it is read
            // from there. It is read-only, like the instance.
            if (read != nullptr) *read = reinterpret_cast<LONG_PTR>(window.menu);
            return write == nullptr;
        default:
            break;
    }
    if (slot != nullptr) {
        // A 32-bit read keeps the low half: a stored 0x100000001 reads as 1. A 32-bit write
        // replaces the whole slot with the sign-extended value, so nothing of an older pointer
        // stays in the upper half.
        if (read != nullptr) *read = width == 4 ? static_cast<LONG>(*slot) : *slot;
        if (write != nullptr) *slot = width == 4 ? static_cast<LONG>(*write) : *write;
        return true;
    }
    // The class's extra window bytes, from offset 0.
    if (index < 0 || static_cast<std::size_t>(index) + width > window.extraBytes.size()) return false;
    // The whole value must fit. With 8 extra bytes, index 4 works for width 4 (4 + 4 = 8) but not
    // for width 8 (4 + 8 = 12). A negative index is refused before the cast, which would turn it
    // into a huge offset. The offset need not be aligned, hence memcpy instead of a pointer cast.
    BYTE* bytes = window.extraBytes.data() + index;
    if (read != nullptr) {
        if (width == 4) {
            LONG value = 0;
            std::memcpy(&value, bytes, 4);
            *read = value;
        } else {
            std::memcpy(read, bytes, sizeof(LONG_PTR));
        }
    }
    if (write != nullptr) {
        if (width == 4) {
            const LONG value = static_cast<LONG>(*write);
            std::memcpy(bytes, &value, 4);
        } else {
            std::memcpy(bytes, write, sizeof(LONG_PTR));
        }
    }
    return true;
}

// Shared by the 32-bit and Ptr setters. Answers the value that was there before, or 0 with the
// last error set on failure.
LONG_PTR setData(HWND handle, int index, int width, LONG_PTR value) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Window* window = services.findWindow(handleNumber(handle));
    if (window == nullptr) {
        setError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR previous = 0;
    if (!windowData(*window, index, width, &previous, &value)) {
        setError(ERROR_INVALID_INDEX);
        return 0;
    }
    setError(0);  // so that a previous value of 0 can be told from a failure
    return previous;
}

// Unlike setData, a successful read leaves the last error as it was. A caller that must tell a
// stored 0 from a failure has to clear the error before the call.
LONG_PTR getData(HWND handle, int index, int width) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Window* window = services.findWindow(handleNumber(handle));
    if (window == nullptr) {
        setError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR value = 0;
    if (!windowData(*window, index, width, &value, nullptr)) {
        setError(ERROR_INVALID_INDEX);
        return 0;
    }
    return value;
}

}  // namespace

// The display is reached under the services lock here, as in the other functions of this file that
// use it.
std::uintptr_t services::displayWindowOf(HWND window) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    return x11Display().idOf(handleNumber(window));
}

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->cbWndExtra < 0 || windowClass->cbWndExtra > 40000) {
        setError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The key joins the lower-case name and the instance: "Knob" and "KNOB" clash within one
    // module, while two modules can each register "Knob".
    const ClassKey key{foldedName(windowClass->lpszClassName), windowClass->hInstance};
    if (services.classes.count(key) != 0) {
        setError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    try {
        WindowClass& added = services.classes[key];
        // The name is kept as it was spelled; only the key is folded.
        added.name = windowClass->lpszClassName;
        added.instance = windowClass->hInstance;
        added.procedure = windowClass->lpfnWndProc;
        added.windowExtraBytes = windowClass->cbWndExtra;
        added.background = windowClass->hbrBackground;
    } catch (const std::bad_alloc&) {
        setError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Wrapping before the value is handed out keeps atoms within 0xC000 to 0xFFFE, so a success is
    // never 0, the answer for failure. Classes are found by name here, not by atom.
    if (nextAtom == 0xFFFF) nextAtom = 0xC000;
    return nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    if (className == nullptr || IS_INTRESOURCE(className)) {
        setError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    auto found = services.classes.find(ClassKey{foldedName(className), instance});
    if (found == services.classes.end()) {
        setError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class with live windows must stay, because their `classKey` leads back to this entry when
    // they are destroyed and the count is lowered.
    if (found->second.liveWindows > 0) {
        setError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    services.classes.erase(found);
    return TRUE;
}

// Works in two stages. Under the lock it finds the class, settles the parent and the size, and
// enters the window in the tables. Then, with the lock released, it sends WM_CREATE straight to
// the procedure, so that other threads can use the services while the procedure runs.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID createParameter) {
    ServiceState& services = state();
    std::uintptr_t created = 0;
    WNDPROC procedure = nullptr;
    {
        Lock lock(services.mutex);
        if (className == nullptr || IS_INTRESOURCE(className)) {
            setError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // The class is looked up for the creating module's instance; the
        // layer's own host class serves every module.
        ClassKey key{foldedName(className), instance};
        auto found = services.classes.find(key);
        if (found == services.classes.end()) {
            // The fallback compares only the folded name, ignoring the instance, and accepts only
            // classes marked internal. Another module's ordinary class is therefore not found by
            // accident.
            found = std::find_if(services.classes.begin(), services.classes.end(), [&](const auto& entry) {
                return entry.second.internal && entry.first.first == key.first;
            });
        }
        if (found == services.classes.end()) {
            setError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* parentWindow = services.findWindow(handleNumber(parent));
        // A child of a window the layer does not know is tried as a child of
        // that X11 window (platform/X11Display.h).
        const bool onDisplay = parent != nullptr && parentWindow == nullptr && (style & WS_CHILD) != 0;
        // Three cases pass: a known parent, no parent without WS_CHILD, and an unknown parent with
        // WS_CHILD. An unknown parent without WS_CHILD, or WS_CHILD with a null parent, is
        // refused.
        if ((parent != nullptr && parentWindow == nullptr && !onDisplay) ||
            ((style & WS_CHILD) != 0 && parentWindow == nullptr && !onDisplay)) {
            setError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // A default x also discards the given y, and a default width also discards the given
        // height. With no known parent the default size is 640 x 480, otherwise 0 x 0.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = parentWindow == nullptr ? 640 : 0;
            height = parentWindow == nullptr ? 480 : 0;
        }
        // Negative sides become 0, which gives a window without pixels. The upper limit bounds the
        // buffer at 16384 x 16384 pixels.
        width = std::clamp(width, 0, kMaximumSide);
        height = std::clamp(height, 0, kMaximumSide);
        try {
            auto window = std::make_unique<Window>();
            // The key is taken from the class entry, not from the arguments. For the host class
            // found by the fallback the two may differ in instance, and DestroyWindow needs the
            // entry's key to lower the right count.
            window->classKey = found->first;
            window->procedure = found->second.procedure;
            // A window on the display has no parent in the tables, so 0 is stored. Storing the
            // foreign handle would make clientOrigin fail, as it could not find that ancestor.
            window->parent = onDisplay ? 0 : handleNumber(parent);
            window->owner = std::this_thread::get_id();
            window->x = x;
            window->y = y;
            window->style = style;
            window->exStyle = exStyle;
            window->instance = instance;
            window->menu = menu;
            window->title = windowName != nullptr ? windowName : "";
            window->extraBytes.assign(static_cast<std::size_t>(found->second.windowExtraBytes), 0);
            window->surface.width = width;
            window->surface.height = height;
            window->surface.pixels.assign(static_cast<std::size_t>(width) * height,
                                          backgroundPixel(services, found->second.background));
            // The background counts as drawn, so the first copy to a display takes the whole
            // surface.
            window->surface.markAllDrawn();
            // Room for the child is reserved before the window enters the table. The push_back
            // below then cannot fail for lack of memory and leave a window that its parent does
            // not list.
            if (parentWindow != nullptr) parentWindow->children.reserve(parentWindow->children.size() + 1);
            noteWindowThread();
            created = services.addWindow(std::move(window));
            if (parentWindow != nullptr) parentWindow->children.push_back(created);
        } catch (const std::bad_alloc&) {
            setError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (onDisplay) {
            // The window is already in the table, because its number is needed for this call.
            // Removing it undoes everything on failure: no parent lists it, and the class count
            // has not been raised yet.
            if (!x11Display().createChild(created, handleNumber(parent), x, y, width, height)) {
                services.removeWindow(created);
                setError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            services.findWindow(created)->onDisplay = true;
        }
        ++found->second.liveWindows;
        // Copied while the lock is held, since `found` must not be relied on after it is released.
        procedure = found->second.procedure;
    }
    HWND handle = makeHandle<HWND>(created);
    // The structure lists height before width and y before x. The values are those after defaults
    // and limits, so a default width arrives as 640 in a window without a known parent. `parent`
    // is the handle the caller gave, even when the window stores 0.
    CREATESTRUCTA creation{createParameter,          instance,   menu,      parent, height, width, y, x,
                           static_cast<LONG>(style), windowName, className, exStyle};
    // An answer of -1 refuses the creation. The window is complete by now, so it goes through
    // DestroyWindow, and its procedure also receives WM_DESTROY.
    if (procedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // The procedure may have destroyed its own window during WM_CREATE without answering -1, so
    // the handle is checked once more.
    return IsWindow(handle) ? handle : nullptr;
}

// Marks the window, lets its procedure hear WM_DESTROY, destroys the children, and only then takes
// the window out of its parent, its class, the display and the table. The lock is released while
// procedures run, so the window is looked up again after each such stretch: a pointer from before
// could be stale.
BOOL WINAPI DestroyWindow(HWND handle) {
    ServiceState& services = state();
    std::vector<std::uintptr_t> children;
    {
        Lock lock(services.mutex);
        Window* window = services.findWindow(handleNumber(handle));
        if (window == nullptr) {
            setError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A procedure that calls DestroyWindow on its own window during WM_DESTROY comes back
        // here. It gets TRUE at once, and the outer call finishes the work.
        if (window->destroying) return TRUE;
        window->destroying = true;
    }
    // The window hears WM_DESTROY first, then its children, each while it
    // still exists; on the destroying thread, so that a window whose thread
    // waits for this destruction (an effect closed from another thread) does
    // not hold it up.
    runProcedureHere(handle, WM_DESTROY, 0, 0);
    {
        Lock lock(services.mutex);
        // The list is read after WM_DESTROY, when the procedure may have added or removed
        // children. It is copied because each destroyed child erases itself from the parent's own
        // list, which would upset a loop over it.
        if (Window* window = services.findWindow(handleNumber(handle))) children = window->children;
    }
    for (std::uintptr_t child : children) DestroyWindow(makeHandle<HWND>(child));

    Lock lock(services.mutex);
    Window* window = services.findWindow(handleNumber(handle));
    // The window went while the lock was free, so there is nothing left to undo, and the class
    // count must not be lowered twice.
    if (window == nullptr) return TRUE;
    if (Window* parent = services.findWindow(window->parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), handleNumber(handle)), siblings.end());
    }
    // The class is looked up by key and may be absent; then there is no count to lower.
    auto windowClass = services.classes.find(window->classKey);
    if (windowClass != services.classes.end()) --windowClass->second.liveWindows;
    if (window->onDisplay) x11Display().destroy(handleNumber(handle));
    services.removeWindow(handleNumber(handle));
    abandonSends(services, handleNumber(handle));
    return TRUE;
}

// The topmost child of `parent` holding the point (client coordinates of the
// parent), the parent itself when no child does, null outside the parent.
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Window* window = services.findWindow(handleNumber(parent));
    if (window == nullptr || !window->surface.contains(point.x, point.y)) return nullptr;
    // Runs from the last child to the first, because later children lie on top. The point is moved
    // into the child's coordinates: for a child at (10, 20), the point (15, 25) becomes (5, 5).
    // Hidden children count too, and grandchildren are not searched.
    for (auto child = window->children.rbegin(); child != window->children.rend(); ++child) {
        const Window* candidate = services.findWindow(*child);
        if (candidate == nullptr) continue;
        if (candidate->surface.contains(point.x - candidate->x, point.y - candidate->y))
            return makeHandle<HWND>(*child);
    }
    return parent;
}

BOOL WINAPI IsWindow(HWND handle) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    return services.findWindow(handleNumber(handle)) != nullptr ? TRUE : FALSE;
}

// The 32-bit forms pass a width of 4 and the Ptr forms the size of a pointer; that width alone
// decides how much windowData keeps.
LONG WINAPI SetWindowLongA(HWND window, int index, LONG value) {
    return static_cast<LONG>(setData(window, index, 4, value));
}

LONG WINAPI GetWindowLongA(HWND window, int index) { return static_cast<LONG>(getData(window, index, 4)); }

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    return setData(window, index, sizeof(LONG_PTR), value);
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) { return getData(window, index, sizeof(LONG_PTR)); }

// Answers 0 to each message, which for WM_CREATE means that creation may go on.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_PAINT) {
        // Validates the window, as Windows does for a paint nobody handles.
        PAINTSTRUCT paint{};
        // Nothing is drawn between the two calls, but EndPaint drops the context, and that shows
        // the surface of a window on the display. Without a context there is nothing to end.
        if (BeginPaint(window, &paint) != nullptr) EndPaint(window, &paint);
    }
    return 0;
}

HDC WINAPI BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Window* window = services.findWindow(handleNumber(handle));
    if (window == nullptr || paint == nullptr) {
        setError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    // May be null when memory runs out, with the last error already set. The caller must then not
    // call EndPaint for it.
    paint->hdc = makeWindowContext(services, handleNumber(handle), ContextType::paint);
    paint->fErase = FALSE;  // the surface already shows the class background
    // The paint rectangle is the whole client area each time; no smaller invalid region is kept.
    paint->rcPaint = RECT{0, 0, window->surface.width, window->surface.height};
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND handle, const PAINTSTRUCT* paint) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    if (paint == nullptr) return FALSE;
    Context* context = services.findContext(handleNumber(paint->hdc));
    // Only a context from BeginPaint for this same window is accepted. One from GetDC is refused
    // and stays alive, to be given back through ReleaseDC.
    if (context == nullptr || context->type != ContextType::paint || context->window != handleNumber(handle))
        return FALSE;
    dropContext(services, paint->hdc);
    return TRUE;
}

HDC WINAPI GetDC(HWND handle) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    // A null handle asks for the screen. The context is valid, but surfaceOf answers null for it,
    // so it has no pixels to draw into.
    if (handle == nullptr) return makeWindowContext(services, 0, ContextType::screen);
    if (services.findWindow(handleNumber(handle)) == nullptr) {
        setError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return makeWindowContext(services, handleNumber(handle), ContextType::window);
}

int WINAPI ReleaseDC(HWND handle, HDC dc) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Context* context = services.findContext(handleNumber(dc));
    // The expected type follows from the handle. A screen context stores window 0, which equals
    // the number of a null handle, so one comparison serves both kinds. Paint and memory contexts
    // fail on the type.
    const ContextType expected = handle == nullptr ? ContextType::screen : ContextType::window;
    if (context == nullptr || context->type != expected || context->window != handleNumber(handle)) {
        setError(ERROR_DC_NOT_FOUND);
        return 0;
    }
    dropContext(services, dc);
    return 1;
}

HBRUSH WINAPI GetSysColorBrush(int index) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    if (index < 0 || index >= 31) return nullptr;
    // The brushes are stock objects made by the ServiceState constructor, so repeated calls answer
    // the same handle and create nothing the caller has to delete.
    return makeHandle<HBRUSH>(services.systemColourBrushes[index]);
}

void WINAPI InitCommonControls(void) {}

}  // extern "C"

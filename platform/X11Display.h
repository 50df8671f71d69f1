// Windows of the layer shown on an X11 display: a window created as the child
// of a window the layer does not know is made a child X11 window of that id.
//
// Telling the two apart: a parent handle that names a window of the layer's
// own registry is ours (the layer's handles are numbers from its own counter);
// any other non-null parent of a child window is taken as an X11 window id and
// checked on the display named by DISPLAY. Without a display, or when the id
// names no window there, the creation fails as for a bad handle.
//
// The layer's surfaces stay what everything draws into; what was drawn is
// copied to the X11 window (XPutImage of the changed rectangle) when a window
// context is released, a paint ends, or the pointer is polled during a drag.
// One connection serves every such window; it is opened with the first and
// closed with the last. Errors from the server (a parent the host destroyed
// first) are caught around every request and end only the window concerned.
//
// Every member is called with the layer's lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Surface.h"
#include "platform/WindowServices.h"

namespace services {

struct DisplayEvent {
    // A move is reported only while a button is held; a release says which
    // buttons are still down after it.
    enum class Kind { paint, press, move, release, gone };
    Kind kind = Kind::paint;
    std::uintptr_t window = 0;  // the layer's handle
    int button = 0;             // 1 left, 2 middle, 3 right
    int x = 0;                  // within the window (outside it during a drag)
    int y = 0;
    bool leftDown = false;      // moves and releases: the buttons held now
    bool rightDown = false;
};

class X11Display {
public:
    X11Display();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // Makes a mapped child of X11 window `parent` for the layer's window
    // `handle`; false (and no connection left open) when that cannot be done.
    bool createChild(std::uintptr_t handle, std::uintptr_t parent, int x, int y, int width, int height);
    // Destroys the X11 window of `handle`, if it has one and it still exists.
    void destroy(std::uintptr_t handle);
    // Copies the drawn part of `surface` to the X11 window of `handle`.
    void show(std::uintptr_t handle, Surface& surface);
    // Reads every event that has arrived.
    void readEvents(std::vector<DisplayEvent>& out);
    // The real pointer: screen position and buttons. False without a connection.
    bool pointer(POINT& position, bool& leftDown, bool& rightDown);
    // The X11 window id of `handle`, 0 if it has none.
    std::uintptr_t idOf(std::uintptr_t handle) const;
    bool connected() const;
    // Destroys every window and closes the connection.
    void closeAll();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

X11Display& x11Display();

// The X11 window that shows the layer's window `window` (a child made of an
// X11 parent), 0 when it has none: what a host that embeds X11 windows is
// handed. Takes the layer's lock, unlike the members above.
std::uintptr_t displayWindowOf(HWND window);

}  // namespace services

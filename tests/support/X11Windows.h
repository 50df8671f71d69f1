// Top-level X11 windows as a window manager sees them, for the tests that run
// the tool's windows: found by title, and asked to close (WM_DELETE_WINDOW),
// as the close button of a window manager does.
#pragma once

#include <X11/Xlib.h>

#include <cstring>

// The first top-level window titled `title` (mapped and viewable if asked), 0 when none is.
inline unsigned long topLevelTitled(Display* display, const char* title, bool viewableOnly) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            XWindowAttributes attributes;
            if (std::strcmp(name, title) == 0 &&
                (!viewableOnly ||
                 (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)))
                found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

inline void askWindowToClose(Display* display, unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

/*
 * Puts child windows inside X11 windows that other code owns, and keeps them supplied with pixels.
 * createChild opens the shared connection on first use and files each new child under the layer's
 * handle; show converts a surface's drawn rectangle into the child's image and sends it;
 * readEvents turns server events back into records carrying that handle. The alive flag links
 * these paths: a failed transfer or a DestroyNotify clears it, after which show sends nothing and
 * destroy only frees the client-side parts. The connection closes with the last child.
 */
#include "platform/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>

namespace services {

namespace {

// Server errors of our connection are counted instead of ending the process
// (Xlib's default handler exits); errors of any other connection (the host's)
// go on to the handler that was there before.
Display* trappingDisplay = nullptr;
// Only ever grows; a trap compares it with the value it saw at its start, so no reset is needed
// and an inner trap's errors count for the outer one as well.
int trappedErrors = 0;
// Null means no handler has been saved yet; XSetErrorHandler given null puts Xlib's default back.
XErrorHandler handlerBefore = nullptr;

// Xlib ignores the returned value. A handler must not make requests on the display, so this one
// only counts.
int onServerError(Display* display, XErrorEvent* error) {
    if (display == trappingDisplay) {
        ++trappedErrors;
        return 0;
    }
    return handlerBefore != nullptr ? handlerBefore(display, error) : 0;
}

// Catches the errors of the requests made while it lives: they are all
// answered (XSync) before the previous handler comes back.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display(display), errorsBefore(trappedErrors) {
        // True when a trap for this display is already in place; this one then leaves the handler
        // alone and its destructor only syncs, so the first trap stays in force until it ends.
        outer = trappingDisplay == display;
        if (!outer) {
            trappingDisplay = display;
            XErrorHandler previous = XSetErrorHandler(onServerError);
            // Saving our own function here would make onServerError call itself without end for
            // errors of other connections.
            if (previous != onServerError) handlerBefore = previous;
        }
    }
    ~ErrorTrap() {
        XSync(display, False);
        if (!outer) {
            XSetErrorHandler(handlerBefore);
            trappingDisplay = nullptr;
        }
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // True when every request since the trap was set succeeded.
    bool succeeded() {
        // Requests are buffered and their errors arrive later, so the count means nothing until
        // the server has answered everything sent so far.
        XSync(display, False);
        return trappedErrors == errorsBefore;
    }

private:
    Display* display;
    int errorsBefore;
    bool outer = false;
};

// Position of the lowest set bit, which is where a channel begins: 0xF800 gives 11. An empty mask
// gives 0 instead of looping forever.
int lowestBit(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int bitCount(unsigned long mask) {
    int count = 0;
    for (; mask != 0; mask >>= 1) count += static_cast<int>(mask & 1u);
    return count;
}

// One 8-bit channel placed into a visual's mask.
unsigned long channelInto(unsigned value, unsigned long mask) {
    const int bits = bitCount(mask);
    if (bits == 0) return 0;
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (scaled << lowestBit(mask)) & mask;
}

}  // namespace

struct X11Display::Connection {
    // A plain record with no destructor: copying it copies the pointers, so exactly one copy may
    // be passed to release.
    struct Child {
        ::Window id = 0;
        GC gc = nullptr;
        XImage* image = nullptr;
        unsigned long redMask = 0, greenMask = 0, blueMask = 0, otherBits = 0;
        bool alive = true;  // false once the server destroyed it (with the host's parent)
    };

    Display* display = nullptr;
    std::map<std::uintptr_t, Child> children;

    // Frees the client-side image and the GC but not the X11 window, which callers destroy
    // separately. Clearing the pointers makes a second call on the same record harmless.
    void release(Child& child) {
        if (child.image != nullptr) XDestroyImage(child.image);  // frees the pixels too
        child.image = nullptr;
        if (child.gc != nullptr) XFreeGC(display, child.gc);
        child.gc = nullptr;
    }
};

X11Display::X11Display() = default;

X11Display::~X11Display() { closeAll(); }

bool X11Display::connected() const { return connection != nullptr && connection->display != nullptr; }

bool X11Display::createChild(std::uintptr_t handle, std::uintptr_t parent, int x, int y, int width, int height) {
    // X11 refuses windows of zero size, and a negative size would turn into a huge one in the
    // unsigned casts below.
    if (parent == 0 || width <= 0 || height <= 0) return false;
    if (!connected()) {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return false;
        // Connection does not close its display by itself, so when the allocation fails the
        // display has to be closed here.
        try {
            connection = std::make_unique<Connection>();
        } catch (const std::bad_alloc&) {
            XCloseDisplay(display);
            return false;
        }
        connection->display = display;
    }
    Display* display = connection->display;
    bool made = false;
    Connection::Child child;
    {
        ErrorTrap trap(display);
        XWindowAttributes parentAttributes;
        // An id that names no window fails here (BadWindow) and is no parent.
        if (XGetWindowAttributes(display, static_cast<::Window>(parent), &parentAttributes) != 0 && trap.succeeded() &&
            parentAttributes.visual != nullptr && parentAttributes.visual->c_class == TrueColor &&
            parentAttributes.depth >= 15) {
            XSetWindowAttributes attributes{};
            // No background: the server never clears what we put there, so
            // nothing flickers before the copy of the surface arrives.
            attributes.background_pixmap = None;
            attributes.border_pixel = 0;
            // Moves with a button held and releases reach the window that took
            // the press (the server's implicit grab), inside it or not.
            attributes.event_mask =
                ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | StructureNotifyMask;
            // Xlib picks the id on the client side, so it is non-zero even if the server refuses
            // the window; the refusal shows up only in the check after the mapping. Taking the
            // parent's depth and visual lets the image made below match the window.
            child.id = XCreateWindow(display, static_cast<::Window>(parent), x, y, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, parentAttributes.depth, InputOutput,
                                     parentAttributes.visual, CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
            child.gc = XCreateGC(display, child.id, 0, nullptr);
            // Four bytes for each pixel cover visuals up to 32 bits deep. The memory must come
            // from the malloc family, because XDestroyImage releases it with free.
            char* pixels = static_cast<char*>(std::calloc(static_cast<std::size_t>(width) * height, 4));
            if (pixels != nullptr) {
                child.image = XCreateImage(display, parentAttributes.visual,
                                           static_cast<unsigned>(parentAttributes.depth), ZPixmap, 0, pixels,
                                           static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
                if (child.image == nullptr) std::free(pixels);
            }
            child.redMask = parentAttributes.visual->red_mask;
            child.greenMask = parentAttributes.visual->green_mask;
            child.blueMask = parentAttributes.visual->blue_mask;
            // Bits of a deeper visual outside the colour masks (alpha) are set: opaque.
            const unsigned long depthBits =
                parentAttributes.depth >= 32 ? 0xFFFFFFFFul : ((1ul << parentAttributes.depth) - 1);
            child.otherBits = depthBits & ~(child.redMask | child.greenMask | child.blueMask);
            XMapWindow(display, child.id);
            made = trap.succeeded() && child.image != nullptr;
        }
    }
    if (made) {
        try {
            // From here the map owns the image and GC. If the insertion throws, the local record
            // still owns them and the cleanup below releases them.
            connection->children[handle] = child;
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (child.id != 0) {
        ErrorTrap trap(display);
        XDestroyWindow(display, child.id);
    }
    connection->release(child);
    // A connection opened only for this attempt is not kept; one that serves other children stays
    // open.
    if (connection->children.empty()) closeAll();
    return false;
}

void X11Display::destroy(std::uintptr_t handle) {
    if (!connected()) return;
    auto found = connection->children.find(handle);
    if (found == connection->children.end()) return;
    {
        ErrorTrap trap(connection->display);
        // Destroyed already when the host destroyed its parent first: the
        // request then fails with BadWindow, which the trap takes.
        if (found->second.alive) XDestroyWindow(connection->display, found->second.id);
        // Must come before the erase, since the record frees nothing when it goes away.
        connection->release(found->second);
    }
    connection->children.erase(found);
    // Invalidates the connection and everything reached through it, so nothing may use them
    // afterwards.
    if (connection->children.empty()) closeAll();
}

void X11Display::show(std::uintptr_t handle, Surface& surface) {
    if (!connected() || !surface.anythingDrawn()) return;
    auto found = connection->children.find(handle);
    if (found == connection->children.end()) return;
    Connection::Child& child = found->second;
    const int left = surface.drawnLeft;
    const int top = surface.drawnTop;
    // Right and bottom are exclusive and clipped to both surface and image: drawn to 120 with a
    // surface 100 wide and an image 90 wide gives 90. The image is never null here, because
    // createChild stores only children that have one.
    const int right = std::min(surface.drawnRight, std::min(surface.width, child.image->width));
    const int bottom = std::min(surface.drawnBottom, std::min(surface.height, child.image->height));
    // The bounds were copied above, so the record can be reset now. This also happens for a dead
    // child, whose drawn area would otherwise keep growing for nothing.
    surface.clearDrawn();
    if (!child.alive || left >= right || top >= bottom) return;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            // A monochrome surface holds flags rather than colours: non-zero becomes white, zero
            // black.
            const std::uint32_t pixel =
                surface.monochrome ? (surface.at(x, y) != 0 ? 0xFFFFFFu : 0u) : surface.at(x, y);
            const unsigned long value = channelInto((pixel >> 16) & 0xFFu, child.redMask) |
                                        channelInto((pixel >> 8) & 0xFFu, child.greenMask) |
                                        channelInto(pixel & 0xFFu, child.blueMask) | child.otherBits;
            // Writes in the image's own pixel size and byte order, which depend on the server.
            XPutPixel(child.image, x, y, value);
        }
    }
    ErrorTrap trap(connection->display);
    XPutImage(connection->display, child.id, child.gc, child.image, left, top, left, top,
              static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    if (!trap.succeeded()) child.alive = false;
}

void X11Display::readEvents(std::vector<DisplayEvent>& out) {
    if (!connected()) return;
    Display* display = connection->display;
    ErrorTrap trap(display);
    // XPending does not wait, and XNextEvent is called only when it reports something, so the loop
    // ends once the queue is empty.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        const ::Window id = event.xany.window;
        for (auto& [handle, child] : connection->children) {
            // Events for a window no longer in the map, such as the DestroyNotify that follows our
            // own destroy, match no child and are dropped.
            if (child.id != id) continue;
            DisplayEvent translated;
            translated.window = handle;
            if (event.type == Expose) {
                // Only the last of a series asks for the paint.
                if (event.xexpose.count != 0) break;
                translated.kind = DisplayEvent::Kind::paint;
            } else if (event.type == ButtonPress) {
                translated.kind = DisplayEvent::Kind::press;
                translated.button = static_cast<int>(event.xbutton.button);
                translated.x = event.xbutton.x;
                translated.y = event.xbutton.y;
            } else if (event.type == MotionNotify) {
                translated.kind = DisplayEvent::Kind::move;
                translated.x = event.xmotion.x;
                translated.y = event.xmotion.y;
                translated.leftDown = (event.xmotion.state & Button1Mask) != 0;
                translated.rightDown = (event.xmotion.state & Button3Mask) != 0;
            } else if (event.type == ButtonRelease) {
                // The state is the one before the release.
                translated.kind = DisplayEvent::Kind::release;
                translated.button = static_cast<int>(event.xbutton.button);
                translated.x = event.xbutton.x;
                translated.y = event.xbutton.y;
                // With both buttons held and the left one released, the state still shows both;
                // excluding the released button leaves leftDown false and rightDown true.
                translated.leftDown = (event.xbutton.state & Button1Mask) != 0 && event.xbutton.button != Button1;
                translated.rightDown = (event.xbutton.state & Button3Mask) != 0 && event.xbutton.button != Button3;
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == id) {
                // Set before the event is queued, so the child counts as gone even if push_back
                // runs out of memory and the event is lost.
                child.alive = false;
                translated.kind = DisplayEvent::Kind::gone;
            } else {
                break;
            }
            try {
                out.push_back(translated);
            } catch (const std::bad_alloc&) {
            }
            break;
        }
    }
}

bool X11Display::pointer(POINT& position, bool& leftDown, bool& rightDown) {
    if (!connected()) return false;
    Display* display = connection->display;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // XQueryPointer also answers zero when the pointer is on another screen; the caller's
    // variables are then left untouched.
    if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask) ==
        0)
        return false;
    position = POINT{rootX, rootY};
    leftDown = (mask & Button1Mask) != 0;
    rightDown = (mask & Button3Mask) != 0;
    return true;
}

std::uintptr_t X11Display::idOf(std::uintptr_t handle) const {
    if (!connected()) return 0;
    auto found = connection->children.find(handle);
    return found == connection->children.end() ? 0 : static_cast<std::uintptr_t>(found->second.id);
}

// Does nothing without a connection, so the destructor may run after the last destroy has already
// closed it.
void X11Display::closeAll() {
    if (connection == nullptr) return;
    if (connection->display != nullptr) {
        {
            ErrorTrap trap(connection->display);
            for (auto& [handle, child] : connection->children) {
                if (child.alive) XDestroyWindow(connection->display, child.id);
                connection->release(child);
            }
        }
        // The inner block has to end first, because the trap's destructor still syncs on this
        // display.
        XCloseDisplay(connection->display);
    }
    connection.reset();
}

X11Display& x11Display() {
    // Built on the first call; its destructor closes a connection still open at exit.
    static X11Display instance;
    return instance;
}

}  // namespace services

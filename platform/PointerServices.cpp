// The mouse buttons and the cursor position (USER32). While a window is shown
// on the X11 display they are the real pointer's; otherwise a test's scripted
// pointer (platform/testing/TestHooks.h), and without one both buttons are up.
#include "platform/ServiceState.h"
#include "platform/WindowServices.h"
#include "platform/X11Display.h"

using namespace services;

namespace {
constexpr SHORT kDown = -32768;  // the top bit of the 16-bit key state

// A control following the pointer polls the buttons between its drawings and
// handles no message meanwhile: what it drew goes to the display here.
void showDrawnWindows(ServiceState& services) {
    for (auto& entry : services.windows)
        if (entry.second->onDisplay) x11Display().show(entry.first, entry.second->surface);
}
}  // namespace

extern "C" {

SHORT WINAPI GetAsyncKeyState(int key) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    if (x11Display().connected()) {
        if (key == VK_LBUTTON) showDrawnWindows(services);
        POINT position{0, 0};
        bool leftDown = false;
        bool rightDown = false;
        if (!x11Display().pointer(position, leftDown, rightDown)) return 0;
        if (key == VK_LBUTTON) return leftDown ? kDown : 0;
        if (key == VK_RBUTTON) return rightDown ? kDown : 0;
        return 0;
    }
    return services.overrides != nullptr ? services.overrides->keyState(key) : 0;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    if (point == nullptr) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool leftDown = false;
    bool rightDown = false;
    if (!x11Display().pointer(*point, leftDown, rightDown))
        *point = services.overrides != nullptr ? services.overrides->cursorPosition() : POINT{0, 0};
    return TRUE;
}

}  // extern "C"

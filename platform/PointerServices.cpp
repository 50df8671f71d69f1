// The mouse buttons and the cursor position (USER32). While a window is shown
// on the X11 display they are the real pointer's; otherwise they come from a
// scripted pointer: see platform/TestHooks.h for how the script advances.
#include "platform/ServiceState.h"
#include "platform/TestHooks.h"
#include "platform/WindowServices.h"
#include "platform/X11Display.h"

using namespace services;

namespace {
// Polls past the end of the script with a button still held before the
// buttons read as up, so that a script without a release cannot hang a test.
constexpr int kHeldPollLimit = 100000;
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
    PointerScript& pointer = services.pointer;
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
    if (key == VK_LBUTTON) {
        ++pointer.polls;
        if (pointer.next < pointer.queue.size()) {
            const auto& next = pointer.queue[pointer.next++];
            pointer.position = next.first;
            pointer.leftDown = next.second.first;
            pointer.rightDown = next.second.second;
            pointer.heldPolls = 0;
        } else if ((pointer.leftDown || pointer.rightDown) && ++pointer.heldPolls > kHeldPollLimit) {
            pointer.leftDown = pointer.rightDown = false;
            pointer.overran = true;
        }
        return pointer.leftDown ? kDown : 0;
    }
    if (key == VK_RBUTTON) return pointer.rightDown ? kDown : 0;
    return 0;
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
    if (!x11Display().pointer(*point, leftDown, rightDown)) *point = services.pointer.position;
    return TRUE;
}

void ptSetPointer(PtPointerState pointerState) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    PointerScript& pointer = services.pointer;
    pointer.position = POINT{pointerState.x, pointerState.y};
    pointer.leftDown = pointerState.leftDown != 0;
    pointer.rightDown = pointerState.rightDown != 0;
    pointer.queue.clear();
    pointer.next = 0;
    pointer.heldPolls = 0;
    pointer.overran = false;
}

void ptQueuePointer(const PtPointerState* states, int count) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    PointerScript& pointer = services.pointer;
    if (pointer.next == pointer.queue.size()) {
        pointer.queue.clear();
        pointer.next = 0;
    }
    for (int i = 0; states != nullptr && i < count; ++i) {
        pointer.queue.push_back({POINT{states[i].x, states[i].y}, {states[i].leftDown != 0, states[i].rightDown != 0}});
    }
}

int ptQueuedPointerStates(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    return static_cast<int>(services.pointer.queue.size() - services.pointer.next);
}

int ptPointerPolls(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    return services.pointer.polls;
}

int ptPointerOverran(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    return services.pointer.overran ? 1 : 0;
}

}  // extern "C"

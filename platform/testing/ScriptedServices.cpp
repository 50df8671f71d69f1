// The hooks of platform/testing/TestHooks.h about the pointer and the failing
// bitmaps: the state they set, and the overrides through which the layer's
// GetAsyncKeyState, GetCursorPos and LoadBitmapA read it.
#include "platform/testing/ScriptedServices.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "platform/testing/TestHooks.h"

using namespace services;

namespace {

// Polls past the end of the script with a button still held before the
// buttons read as up, so that a script without a release cannot hang a test.
constexpr int kHeldPollLimit = 100000;
constexpr SHORT kDown = -32768;  // the top bit of the 16-bit key state

// Guarded by the layer's lock.
struct Script {
    POINT position{0, 0};
    bool leftDown = false;
    bool rightDown = false;
    std::vector<std::pair<POINT, std::pair<bool, bool>>> queue;
    std::size_t next = 0;
    int polls = 0;
    int heldPolls = 0;
    bool overran = false;
    std::vector<int> failingBitmapIds;
};

Script& script() {
    static Script instance;
    return instance;
}

SHORT scriptedKeyState(int key) {
    Script& pointer = script();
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

POINT scriptedCursorPosition() { return script().position; }

bool refusedBitmap(int id) {
    const std::vector<int>& failing = script().failingBitmapIds;
    return std::find(failing.begin(), failing.end(), id) != failing.end();
}

const ServiceOverrides kScripted{scriptedKeyState, scriptedCursorPosition, refusedBitmap};

}  // namespace

namespace services {

void useScriptedServices(ServiceState& services) { services.overrides = &kScripted; }

void clearScript() {
    Script& cleared = script();
    cleared = Script{};
}

}  // namespace services

extern "C" {

void ptSetPointer(PtPointerState pointerState) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    useScriptedServices(services);
    Script& pointer = script();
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
    useScriptedServices(services);
    Script& pointer = script();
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
    return static_cast<int>(script().queue.size() - script().next);
}

int ptPointerPolls(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    return script().polls;
}

int ptPointerOverran(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    return script().overran ? 1 : 0;
}

void ptFailBitmapLoad(int id) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    useScriptedServices(services);
    try {
        script().failingBitmapIds.push_back(id);
    } catch (const std::bad_alloc&) {
    }
}

void ptClearBitmapLoadFailures(void) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    script().failingBitmapIds.clear();
}

}  // extern "C"

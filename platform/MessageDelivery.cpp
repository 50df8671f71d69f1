// Sending, posting, peeking and dispatching messages (USER32), and the events
// of the X11 display turned into messages.
#include "platform/MessageDelivery.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

#include "platform/WindowServices.h"
#include "platform/X11Display.h"

using namespace services;

namespace {

// How long a waiting sender sleeps before it looks for sends to its own
// windows again (two threads may send to each other's windows).
constexpr std::chrono::milliseconds kSendWait{5};

// Answers 0 to every waiting send that `abandoned` picks and wakes its sender.
template <typename Pick>
void abandonSendsWhere(ServiceState& services, Pick abandoned) {
    // Each entry points to a PendingSend on its waiting sender's stack. Answering it and taking it
    // off the list happen under one hold of sendMutex, so the sender cannot return while the list
    // still points at it. Every sender waits on the same condition variable, hence notify_all;
    // each then checks its own done flag.
    std::lock_guard<std::mutex> sends(services.sendMutex);
    std::erase_if(services.pendingSends, [&](PendingSend* send) {
        if (!abandoned(*send)) return false;
        send->result = 0;
        send->done = true;
        return true;
    });
    services.sendDone.notify_all();
}

// Exists for its destructor, which runs when the thread that holds the object ends.
struct WindowThread {
    ~WindowThread();
};

// Ownership is cleared before the waiting sends are answered, so a send that looks the window up
// from then on runs on its caller's thread instead of queueing for a thread that is ending.
WindowThread::~WindowThread() {
    ServiceState& services = state();
    const std::thread::id self = std::this_thread::get_id();
    {
        Lock lock(services.mutex);
        for (auto& entry : services.windows)
            if (entry.second->owner == self) entry.second->owner = std::thread::id();
    }
    abandonSendsWhere(services, [self](const PendingSend& send) { return send.target == self; });
}

// The procedure to run for `window` on the calling thread; `owner` is set to
// the window's thread when that is another one.
WNDPROC procedureFor(HWND window, std::thread::id& owner) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Window* found = services.findWindow(handleNumber(window));
    if (found == nullptr) {
        setError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A default id here means that the window's thread has ended. The procedure is returned rather
    // than called, so that it runs after the lock is released.
    owner = found->owner;
    return found->procedure;
}

// Runs the sends other threads made to the calling thread's windows.
void runSentMessages() {
    ServiceState& services = state();
    const std::thread::id self = std::this_thread::get_id();
    // One send is taken per turn, oldest first, and the search starts again from the front because
    // the procedure may have changed the list meanwhile.
    for (;;) {
        PendingSend* send = nullptr;
        {
            std::lock_guard<std::mutex> sends(services.sendMutex);
            auto found = std::find_if(services.pendingSends.begin(), services.pendingSends.end(),
                                      [&](const PendingSend* waiting) { return waiting->target == self; });
            if (found == services.pendingSends.end()) return;
            send = *found;
            // Removed before it runs, so that a procedure which itself sends and comes back into
            // this function does not run the same message twice. The sender keeps the object alive
            // until done is set.
            services.pendingSends.erase(found);
        }
        std::thread::id owner;
        // Looked up again because the window may have been destroyed since the send was queued;
        // the answer is then 0.
        WNDPROC procedure = procedureFor(makeHandle<HWND>(send->window), owner);
        const LRESULT result = procedure != nullptr
                                   ? procedure(makeHandle<HWND>(send->window), send->message, send->first, send->second)
                                   : 0;
        std::lock_guard<std::mutex> sends(services.sendMutex);
        // The result is stored before done, both under sendMutex. Once the mutex is released the
        // sender may return, so `send` must not be touched after this turn.
        send->result = result;
        send->done = true;
        services.sendDone.notify_all();
    }
}

// Callers hold the layer's lock. If memory runs out the message is dropped and the queue stays as
// it was.
void post(Window& window, UINT message, WPARAM first, LPARAM second) {
    MSG posted{};
    posted.hwnd = makeHandle<HWND>(window.id);
    posted.message = message;
    posted.wParam = first;
    posted.lParam = second;
    try {
        window.posted.push_back(posted);
    } catch (const std::bad_alloc&) {
    }
}

// Reads the display's events into the windows' queues. A window whose X11
// window the server destroyed (the host destroyed its parent first) goes too,
// as a child goes with its parent on Windows.
void readDisplayEvents() {
    ServiceState& services = state();
    // Windows to destroy are only noted while the lock is held and destroyed after it is released,
    // since destruction runs a window procedure.
    std::vector<std::uintptr_t> gone;
    {
        Lock lock(services.mutex);
        if (!x11Display().connected()) return;
        std::vector<DisplayEvent> events;
        x11Display().readEvents(events);
        for (const DisplayEvent& event : events) {
            Window* window = services.findWindow(event.window);
            if (window == nullptr) continue;
            switch (event.kind) {
                case DisplayEvent::Kind::paint: {
                    // What the surface holds goes up at once; the paint follows.
                    window->surface.markAllDrawn();
                    x11Display().show(event.window, window->surface);
                    // At most one paint is added while another waits: three paint events read
                    // before the next removal leave a single WM_PAINT in the queue.
                    const bool queued = std::any_of(window->posted.begin(), window->posted.end(),
                                                    [](const MSG& message) { return message.message == WM_PAINT; });
                    if (!queued) post(*window, WM_PAINT, 0, 0);
                    break;
                }
                case DisplayEvent::Kind::press: {
                    // The low 16 bits hold x and the next 16 hold y: position (10, 20) becomes 20
                    // * 65536 + 10 = 1310730.
                    const LPARAM where = MAKELPARAM(event.x, event.y);
                    if (event.button == 1) post(*window, WM_LBUTTONDOWN, MK_LBUTTON, where);
                    if (event.button == 3) post(*window, WM_RBUTTONDOWN, MK_RBUTTON, where);
                    break;
                }
                case DisplayEvent::Kind::move:
                case DisplayEvent::Kind::release: {
                    const LPARAM where = MAKELPARAM(event.x, event.y);
                    // Both buttons down give 1 | 2 = 3; a move with neither gives 0.
                    const WPARAM held = (event.leftDown ? MK_LBUTTON : 0) | (event.rightDown ? MK_RBUTTON : 0);
                    if (event.kind == DisplayEvent::Kind::move) post(*window, WM_MOUSEMOVE, held, where);
                    if (event.kind == DisplayEvent::Kind::release && event.button == 1)
                        post(*window, WM_LBUTTONUP, held, where);
                    if (event.kind == DisplayEvent::Kind::release && event.button == 3)
                        post(*window, WM_RBUTTONUP, held, where);
                    break;
                }
                case DisplayEvent::Kind::gone:
                    try {
                        gone.push_back(event.window);
                    } catch (const std::bad_alloc&) {
                    }
                    break;
            }
        }
    }
    for (std::uintptr_t window : gone) DestroyWindow(makeHandle<HWND>(window));
}

}  // namespace

namespace services {

// The first call on a thread creates the object and registers its destructor for the thread's end;
// later calls on that thread change nothing.
void noteWindowThread() { thread_local WindowThread thread; }

LRESULT runProcedureHere(HWND window, UINT message, WPARAM first, LPARAM second) {
    // The owner is fetched only because procedureFor reports it; ignoring it is what keeps this
    // call from queueing or waiting.
    std::thread::id owner;
    WNDPROC procedure = procedureFor(window, owner);
    return procedure != nullptr ? procedure(window, message, first, second) : 0;
}

void abandonSends(ServiceState& services, std::uintptr_t window) {
    // This takes sendMutex inside the layer's lock, so code holding sendMutex must not go on to
    // take the layer's lock. runSentMessages lets go of it before calling procedureFor for that
    // reason.
    abandonSendsWhere(services, [window](const PendingSend& send) { return send.window == window; });
}

void abandonAllSends(ServiceState& services) {
    abandonSendsWhere(services, [](const PendingSend&) { return true; });
}

}  // namespace services

extern "C" {

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM first, LPARAM second) {
    // The procedure runs without the lock: it calls back into these services,
    // and a drag may hold it for as long as a button is down.
    std::thread::id owner;
    WNDPROC procedure = procedureFor(window, owner);
    if (procedure == nullptr) return 0;
    // A window of this thread, or one whose thread has ended, is served by a plain call.
    if (owner == std::thread::id() || owner == std::this_thread::get_id())
        return procedure(window, message, first, second);

    ServiceState& services = state();
    // The list stores a pointer to this local, so once it is queued the function may return only
    // after done is set.
    PendingSend send;
    send.window = handleNumber(window);
    send.message = message;
    send.first = first;
    send.second = second;
    send.target = owner;
    std::unique_lock<std::mutex> sends(services.sendMutex);
    try {
        services.pendingSends.push_back(&send);
    } catch (const std::bad_alloc&) {
        setError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // While waiting, this thread serves sends to its own windows; if two threads send to each
    // other, each runs the other's message and both finish. The mutex is released for that because
    // runSentMessages locks it itself.
    while (!send.done) {
        sends.unlock();
        runSentMessages();
        sends.lock();
        // Done is tested again because the answer may have come while the mutex was free, its
        // wake-up already past. A newly queued send wakes nobody, so the time limit is what makes
        // this thread look for one.
        if (!send.done) services.sendDone.wait_for(sends, kSendWait);
    }
    return send.result;
}

BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM first, LPARAM second) {
    ServiceState& services = state();
    Lock lock(services.mutex);
    Window* window = services.findWindow(handleNumber(handle));
    if (window == nullptr) {
        setError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only queued here; the procedure runs once a thread takes the message with PeekMessageA and
    // dispatches it.
    post(*window, message, first, second);
    return TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG message, HWND handle, UINT first, UINT last, UINT remove) {
    // Filtering by message range is not supported: anything but 0, 0 is refused.
    if (message == nullptr || first != 0 || last != 0) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Sends from other threads run first, then display events join the queues, and only then is a
    // queue read. Both calls come before the lock because they take it themselves and may run
    // window procedures.
    runSentMessages();
    readDisplayEvents();
    ServiceState& services = state();
    Lock lock(services.mutex);
    const std::thread::id self = std::this_thread::get_id();
    for (auto& entry : services.windows) {
        Window& window = *entry.second;
        if (window.posted.empty() || (handle != nullptr && entry.first != handleNumber(handle))) continue;
        // A window whose thread has ended may be served by any thread. Messages keep their order
        // within a window; between windows the order of services.windows decides.
        if (window.owner != self && window.owner != std::thread::id()) continue;
        *message = window.posted.front();
        // Without PM_REMOVE the message stays in front, and the next call can return it again.
        if ((remove & PM_REMOVE) != 0) window.posted.pop_front();
        return TRUE;
    }
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
    if (message == nullptr) return 0;
    // Going through SendMessageA keeps the thread rule: a message for another thread's window runs
    // over there while this call waits.
    return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

}  // extern "C"

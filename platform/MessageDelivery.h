// How messages reach a window's procedure: always on the thread that created
// the window, as on Windows. Sends from other threads wait in a list until that
// thread takes them; events of the X11 display become posted messages.
#pragma once

#include <cstdint>

#include "platform/ServiceState.h"

namespace services {

// Called on a thread that creates a window: when the thread ends, its windows
// may be reached from any thread and sends waiting for it are answered 0.
void noteWindowThread();

// Runs the window's procedure on the calling thread, whichever it is: for the
// last message of a window being destroyed, which must not wait for a thread
// that may itself be waiting for the destruction.
LRESULT runProcedureHere(HWND window, UINT message, WPARAM first, LPARAM second);

// Answers 0 to every send waiting for `window` (it is gone). Called with the
// layer's lock held.
void abandonSends(ServiceState& services, std::uintptr_t window);
// Answers 0 to every waiting send (the layer starts again).
void abandonAllSends(ServiceState& services);

}  // namespace services

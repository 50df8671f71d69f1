// The window class that every editor of the process creates its window from:
// registered by the first open, removed once no editor is open and no window
// of it is left. Editors of different instances may be opened and closed on
// different threads, so the count of open editors and the class's
// registration change together under one process-wide lock.
#pragma once

#include <cstdint>

#include "platform/WindowServices.h"

class EditorWindowClass {
public:
    static constexpr char kName[] = "PulsetrailClass";

    // Counts one open; the first registers the class with `procedure`.
    static void addOpen(WNDPROC procedure);
    // Gives back `opens` opens (0 or more). With none left standing the class
    // is removed, which fails while a window of it still exists; the next call
    // (a later close, or an editor's destruction after its window went) tries again.
    static void removeOpens(std::int32_t opens);
    // Editor windows opened and not yet closed, over every editor of the process.
    static std::int32_t openCount();
};

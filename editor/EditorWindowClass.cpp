#include "editor/EditorWindowClass.h"

#include "base/ModuleState.h"

#if !defined(_WIN32)
#include <mutex>
#endif

namespace {

// The Windows compilers of the win32 threading flavour have no std::mutex:
// there the system's slim lock serves, which needs no set-up.
class ProcessLock {
public:
#if defined(_WIN32)
    void lock() { AcquireSRWLockExclusive(&slim); }
    void unlock() { ReleaseSRWLockExclusive(&slim); }

private:
    SRWLOCK slim = SRWLOCK_INIT;
#else
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

private:
    std::mutex mutex;
#endif
};

class Held {
public:
    explicit Held(ProcessLock& l) : lock(l) { lock.lock(); }
    ~Held() { lock.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    ProcessLock& lock;
};

ProcessLock classLock;
std::int32_t openEditors = 0;

HINSTANCE moduleHandle() { return static_cast<HINSTANCE>(moduleInstance); }

}  // namespace

void EditorWindowClass::addOpen(WNDPROC procedure) {
    Held held(classLock);
    if (++openEditors != 1) return;
    InitCommonControls();
    WNDCLASSA windowClass{};
    windowClass.style = 0;  // a double click arrives as two plain presses
    windowClass.lpfnWndProc = procedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = moduleHandle();
    windowClass.hIcon = nullptr;
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kName;
    // Not checked: a class left registered by an earlier close that came
    // while its window still existed serves as well.
    RegisterClassA(&windowClass);
}

void EditorWindowClass::removeOpens(std::int32_t opens) {
    Held held(classLock);
    openEditors -= opens;
    if (openEditors == 0) UnregisterClassA(kName, moduleHandle());
}

std::int32_t EditorWindowClass::openCount() {
    Held held(classLock);
    return openEditors;
}

#include "editor/EditorWindow.h"

#include <cstdint>

#include "editor/EditorWindowClass.h"
#include "editor/FaceLayout.h"
#include "editor/StepDelayEditor.h"
#include "base/FloatingPointGuard.h"
#include "base/ModuleState.h"

namespace {

constexpr char kWindowTitle[] = "Window";

// The window's user data holds its editor, pointer-wide.
void storeEditor(HWND window, StepDelayEditor* editor) {
#if defined(_WIN32) && !defined(_WIN64)
    SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG>(editor));
#else
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
#endif
}

StepDelayEditor* storedEditor(HWND window) {
#if defined(_WIN32) && !defined(_WIN64)
    return reinterpret_cast<StepDelayEditor*>(GetWindowLongA(window, GWL_USERDATA));
#else
    return reinterpret_cast<StepDelayEditor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
#endif
}

// The position a pointer message carries, in signed 16-bit halves: left of or
// above the window it is negative.
std::int16_t packedX(LPARAM second) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(second) & 0xFFFFu); }
std::int16_t packedY(LPARAM second) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(second) >> 16) & 0xFFFFu);
}

// Out of line, so that none of its work moves outside the guard of the window procedure.
__attribute__((noinline)) LRESULT answerMessage(HWND window, UINT message, WPARAM first, LPARAM second) {
    StepDelayEditor* editor = storedEditor(window);
    // A window whose editor is gone, or not yet stored (messages sent while the
    // window is being created), gets the default handling.
    if (editor == nullptr) return DefWindowProcA(window, message, first, second);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            editor->drawAll(dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            HDC dc = GetDC(window);
            editor->handlePress(packedX(second), packedY(second), dc);
            ReleaseDC(window, dc);
            return 0;
        }
        // Only a drag that messages move on takes these (see
        // StepDelayEditor::followDragsByMessages).
        case WM_MOUSEMOVE: {
            if (!editor->dragging()) return DefWindowProcA(window, message, first, second);
            HDC dc = GetDC(window);
            editor->pointerMoved(packedX(second), packedY(second), dc);
            ReleaseDC(window, dc);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (!editor->dragging()) return DefWindowProcA(window, message, first, second);
            editor->buttonsReleased((first & (MK_LBUTTON | MK_RBUTTON)) != 0);
            return 0;
        case kRefreshMessage: {
            HDC dc = GetDC(window);
            editor->refreshAll(dc);
            ReleaseDC(window, dc);
            return 0;
        }
        default:
            return DefWindowProcA(window, message, first, second);
    }
}

}  // namespace

// The host's message loop calls it directly, so it holds the floating-point
// guard as the record's entries do.
LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    const FloatingPointGuard guard;
    return answerMessage(window, message, first, second);
}

bool EditorWindow::create(HWND parent, StepDelayEditor* editor) {
    window = CreateWindowExA(0, EditorWindowClass::kName, kWindowTitle, WS_CHILD | WS_VISIBLE, 0, 0, kFaceWidth,
                             kFaceHeight, parent, nullptr, static_cast<HINSTANCE>(moduleInstance), nullptr);
    if (window == nullptr) return false;
    storeEditor(window, editor);
    return true;
}

// A window the system refuses to destroy (Windows lets only the thread that
// made it) is kept, detached, for the editor's destruction to try again.
void EditorWindow::destroy() {
    if (stillExists()) {
        storeEditor(window, nullptr);
        if (!DestroyWindow(window)) return;
    }
    window = nullptr;
}

// A window that outlives its editor must not reach it, nor outlive the library
// whose procedure it calls (a host may unload the library right after closing
// the effect): its user data is cleared, so that any message on the way gets
// the default handling, and it goes now.
void EditorWindow::destroyWith(const StepDelayEditor* editor) {
    if (stillExists()) {
        if (storedEditor(window) == editor) storeEditor(window, nullptr);
        DestroyWindow(window);
    }
    window = nullptr;
}

void EditorWindow::sendRefresh() const {
    if (window != nullptr) SendMessageA(window, kRefreshMessage, 1, 0);
}

// The editor's child window and its procedure. Each open makes a new window;
// the window's user data names the editor that answers its messages, and is
// cleared before the window goes, so that no message reaches an editor that
// let the window go.
#pragma once

#include "platform/WindowServices.h"

class StepDelayEditor;

// The private message with which `update` has the window refresh its controls.
constexpr UINT kRefreshMessage = 9999;

// Registered with the editor window class; hands paint, press and refresh
// messages to the window's editor.
LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM first, LPARAM second);

class EditorWindow {
public:
    // A child of `parent` at the face's size, answered by `editor`. False when
    // the window services made no window.
    bool create(HWND parent, StepDelayEditor* editor);
    // Detaches the window from its editor and destroys it: at a close, and at
    // an open when the host kept the window of the last one (it would reach
    // its editor after that editor is gone). Nothing without a window, or
    // when the host's destruction of its own window took ours with it.
    void destroy();
    // At the editor's destruction: a window still there is detached from
    // `editor` (unless it answers to another) and destroyed.
    void destroyWith(const StepDelayEditor* editor);
    // Has the window refresh its controls now; nothing without a window.
    void sendRefresh() const;

    HWND handle() const { return window; }

private:
    bool stillExists() const { return window != nullptr && IsWindow(window); }

    HWND window = nullptr;
};

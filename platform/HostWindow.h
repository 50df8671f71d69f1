// What a host of ours needs of the window layer beyond the Windows calls, to
// open an editor as a host does and keep its picture: a host window to open it
// in, the paint a message loop would send, a press on a window, and the window
// saved as a PNG. Our own tools reach the plug-in's copy through
// platform/HostServices.h. Not available on Windows.
#pragma once

#include "platform/WindowServices.h"

#if !defined(_WIN32)

extern "C" {

// A top-level window whose client area starts at screen position (x, y), of
// the layer's own class (its procedure is DefWindowProcA), filled with the
// COLOR_BTNFACE colour: the host's window that an editor is opened in.
PT_SERVICES_EXPORT HWND ptCreateHostWindow(int x, int y, int width, int height);
// Sends WM_PAINT to `window` and then to each of its visible children, parents
// first, as the message loop would after the window was shown.
PT_SERVICES_EXPORT void ptPaintWindow(HWND window);

// Sends WM_LBUTTONDOWN to `window` at client position (x, y), packed as Windows
// packs it (second parameter MAKELPARAM(x, y), each 16 bits, so negative
// positions arrive as signed 16-bit values; first parameter MK_LBUTTON), and
// answers the window procedure's result. Without a display and without a
// scripted pointer (platform/testing/TestHooks.h) both buttons read as up, so
// a press on a dragging control does what the press itself does and follows
// no drag.
PT_SERVICES_EXPORT LRESULT ptPressLeft(HWND window, int x, int y);

// Writes a window, its visible children composed over it (later children over
// earlier ones), as an 8-bit RGB PNG. Answers 1 on success; on failure 0 and
// no file is left at `path`.
PT_SERVICES_EXPORT int ptSaveWindowPng(HWND window, const char* path);

}  // extern "C"

#endif

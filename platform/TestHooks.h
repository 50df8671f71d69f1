// What tests and the command-line host can do with our stand-in for the Windows
// services beyond the Windows calls themselves: script the pointer, press on a
// window, read and save pixels, count what is alive, make a bitmap load fail,
// and start again from a clean state. Linked in beside the Windows-style
// functions; a host that loads the plug-in reaches the plug-in's own copy
// through platform/HostServices.h. Not available on Windows.
#pragma once

#include "platform/WindowServices.h"

#if !defined(_WIN32)

extern "C" {

// ---- The pointer.
//
// GetAsyncKeyState and GetCursorPos answer from one current pointer state.
// Scripted states wait in a queue; each GetAsyncKeyState(VK_LBUTTON) call first
// takes the next queued state, if any, as the current one and then answers its
// left button. GetAsyncKeyState(VK_RBUTTON) and GetCursorPos only read the
// current state. So the tracking loop
//     GetCursorPos; loop { L = GetAsyncKeyState(VK_LBUTTON); R = GetAsyncKeyState(VK_RBUTTON);
//                          if neither down: return; GetCursorPos; step }
// reads the state set by ptSetPointer for its reference and one queued state
// per poll. When the queue is empty the last state holds. As a guard against a
// test that never releases the buttons, after 100000 polls past the end of the
// queue with a button still held the buttons read as up and
// ptPointerOverran() answers 1.
struct PtPointerState {
    int x;  // screen coordinates
    int y;
    int leftDown;   // non-zero while the left button is held
    int rightDown;  // non-zero while the right button is held
};

// Makes `state` current and empties the queue.
PT_SERVICES_EXPORT void ptSetPointer(PtPointerState state);
// Appends `count` states to the queue.
PT_SERVICES_EXPORT void ptQueuePointer(const PtPointerState* states, int count);
// States still waiting in the queue.
PT_SERVICES_EXPORT int ptQueuedPointerStates(void);
// Number of GetAsyncKeyState(VK_LBUTTON) calls since the last reset.
PT_SERVICES_EXPORT int ptPointerPolls(void);
PT_SERVICES_EXPORT int ptPointerOverran(void);

// Sends WM_LBUTTONDOWN to `window` at client position (x, y), packed as Windows
// packs it (second parameter MAKELPARAM(x, y), each 16 bits, so negative
// positions arrive as signed 16-bit values; first parameter MK_LBUTTON), and
// answers the window procedure's result. The pointer state is not changed:
// set it (ptSetPointer at the press's screen position, left down) first.
PT_SERVICES_EXPORT LRESULT ptPressLeft(HWND window, int x, int y);
// The screen position of a window's client point, as GetCursorPos reports it.
PT_SERVICES_EXPORT POINT ptClientToScreen(HWND window, int x, int y);

// ---- Windows.
//
// A top-level window whose client area starts at screen position (x, y), of
// the layer's own class (its procedure is DefWindowProcA), filled with the
// COLOR_BTNFACE colour: the host's window that an editor is opened in.
PT_SERVICES_EXPORT HWND ptCreateHostWindow(int x, int y, int width, int height);
// Sends WM_PAINT to `window` and then to each of its visible children, parents
// first, as the message loop would after the window was shown.
PT_SERVICES_EXPORT void ptPaintWindow(HWND window);

// ---- Pixels. Colours are Windows colour values (0x00BBGGRR); CLR_INVALID
// outside the surface or for an unknown handle.
//
// A window's pixel at client (x, y), with its visible children composed over it.
PT_SERVICES_EXPORT COLORREF ptWindowPixel(HWND window, int x, int y);
// A context's own pixel: the selected bitmap of a memory context (a monochrome
// bit reads as black or white), a window context's window without children.
PT_SERVICES_EXPORT COLORREF ptContextPixel(HDC dc, int x, int y);
// The size of a bitmap; 0 for an unknown handle.
PT_SERVICES_EXPORT int ptBitmapSize(HBITMAP bitmap, SIZE* size);
// 1 for a one-bit bitmap, 0 for a colour one, -1 for an unknown handle.
PT_SERVICES_EXPORT int ptBitmapIsMonochrome(HBITMAP bitmap);
// Writes a window (children composed) or a context's surface as an 8-bit RGB
// PNG. Answers 1 on success; on failure 0 and no file is left at `path`.
PT_SERVICES_EXPORT int ptSaveWindowPng(HWND window, const char* path);
PT_SERVICES_EXPORT int ptSaveContextPng(HDC dc, const char* path);

// ---- Counts of what is alive (stock objects are not counted).
PT_SERVICES_EXPORT int ptLiveGdiObjects(void);      // bitmaps, fonts, brushes, palettes
PT_SERVICES_EXPORT int ptLiveDeviceContexts(void);  // memory, window and paint contexts
PT_SERVICES_EXPORT int ptLiveWindows(void);
PT_SERVICES_EXPORT int ptRegisteredClasses(void);  // the layer's own host class not counted

// ---- Failures on purpose.
//
// Makes every LoadBitmapA of resource `id` answer null (with
// ERROR_RESOURCE_NAME_NOT_FOUND) until the next reset; several ids may be set.
PT_SERVICES_EXPORT void ptFailBitmapLoad(int id);
PT_SERVICES_EXPORT void ptClearBitmapLoadFailures(void);

// ---- Starting again.
//
// Destroys every window (without sending any message: their procedures may
// belong to objects that are gone), removes every class, deletes every context
// and object, and clears the pointer, the failures and the last error. The
// loaded fonts stay cached.
PT_SERVICES_EXPORT void ptResetServices(void);

}  // extern "C"

#endif

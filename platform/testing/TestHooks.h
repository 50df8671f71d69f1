// What tests can do with our stand-in for the Windows services beyond the
// Windows calls themselves and what our own hosts use (platform/HostWindow.h):
// script the pointer, read and save pixels, count what is alive, make a bitmap
// load fail, and start again from a clean state. Only tests link it (the
// `pt_platform_hooks` library): the plug-in and the LV2 UI that ship carry none
// of it. A test that loads a library reaches that library's own copy through
// the `ptTestHooks` table of the test builds that export it (tests/hooked/).
// Not available on Windows.
#pragma once

#include "platform/HostWindow.h"
#include "platform/WindowServices.h"

#if !defined(_WIN32)

#include <cstdint>

extern "C" {

// ---- The pointer.
//
// Without a window on the X11 display, GetAsyncKeyState and GetCursorPos
// answer from one current pointer state, which a test scripts (the first call
// of ptSetPointer, ptQueuePointer, ptFailBitmapLoad or ptResetServices puts
// the script in place; until then both buttons read as up, as in a library
// without these hooks). Scripted states wait in a queue; each GetAsyncKeyState(VK_LBUTTON) call first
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
// Number of GetAsyncKeyState(VK_LBUTTON) calls the script answered since the
// last reset.
PT_SERVICES_EXPORT int ptPointerPolls(void);
PT_SERVICES_EXPORT int ptPointerOverran(void);

// The screen position of a window's client point, as GetCursorPos reports it.
PT_SERVICES_EXPORT POINT ptClientToScreen(HWND window, int x, int y);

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
// Writes a context's surface as ptSaveWindowPng writes a window.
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

// ---- The hooks as one table, for a test that loads a library built with
// them: its `ptTestHooks` answers the table of its own copy of the layer.
struct PtTestHooks {
    std::uint32_t size;  // sizeof(PtTestHooks) of the answering layer
    std::int32_t version;

    void (*setPointer)(PtPointerState state);
    void (*queuePointer)(const PtPointerState* states, int count);
    int (*pointerOverran)(void);
    POINT (*clientToScreen)(HWND window, int x, int y);
    COLORREF (*windowPixel)(HWND window, int x, int y);
    int (*liveGdiObjects)(void);
    int (*liveDeviceContexts)(void);
    int (*liveWindows)(void);
    int (*registeredClasses)(void);
    void (*resetServices)(void);
};
// Raised whenever a field is added, removed or changes meaning.
constexpr std::int32_t kTestHooksVersion = 1;

PT_SERVICES_EXPORT const PtTestHooks* ptTestHooks(void);

}  // extern "C"

#endif

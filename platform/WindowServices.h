// The window and drawing services the editor and its controls paint with.
//
// On Windows these are the system's own (USER32, GDI32, COMCTL32). Everywhere
// else they are our own small implementation (platform/, linked into the plug-in), with
// the same names, types, constants and behaviour as far as the editor relies on
// them, so that the editor's code is the same on every system. Only what the
// editor uses is declared; anything added here must exist in <windows.h> or
// <commctrl.h> too, or the Windows build breaks.
#pragma once

#if defined(_WIN32)

#include <windows.h>
#include <commctrl.h>

#else

#include <cstdint>

#if defined(__GNUC__)
#define PT_SERVICES_EXPORT __attribute__((visibility("default")))
#else
#define PT_SERVICES_EXPORT
#endif

// Calling conventions matter only to 32-bit Windows.
#define WINAPI
#define CALLBACK
#define APIENTRY

// ---- Basic types, with the widths Windows gives them (LONG and DWORD are 32 bits).
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef short SHORT;
typedef std::int32_t LONG;
typedef std::uint32_t DWORD;
typedef std::uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef WORD ATOM;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD COLORREF;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---- Handles: distinct opaque pointer types, as with Windows' STRICT handles.
// Every GDI object handle converts implicitly to HGDIOBJ.
typedef void* HANDLE;
typedef HANDLE HGDIOBJ;
#define PT_DECLARE_HANDLE(name) \
    struct name##__;            \
    typedef struct name##__* name
PT_DECLARE_HANDLE(HWND);
PT_DECLARE_HANDLE(HDC);
PT_DECLARE_HANDLE(HBITMAP);
PT_DECLARE_HANDLE(HFONT);
PT_DECLARE_HANDLE(HBRUSH);
PT_DECLARE_HANDLE(HPALETTE);
PT_DECLARE_HANDLE(HINSTANCE);
PT_DECLARE_HANDLE(HMENU);
PT_DECLARE_HANDLE(HICON);
#undef PT_DECLARE_HANDLE
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;

// ---- Records.
typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

// What WM_CREATE's second parameter points at.
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

// ---- Helpers, with Windows' definitions.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKELONG(a, b) \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// ---- Raster operations, background modes, device capabilities.
#define SRCCOPY ((DWORD)0x00CC0020)
#define SRCPAINT ((DWORD)0x00EE0086)
#define SRCAND ((DWORD)0x008800C6)
#define TRANSPARENT 1
#define OPAQUE 2
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define CLR_INVALID 0xFFFFFFFF
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

// ---- Fonts.
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)

// ---- Messages, styles, window data, system colours, keys.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_PAINT 0x000F
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_USER 0x0400
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define WS_OVERLAPPED 0x00000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_POPUP 0x80000000L
#define CW_USEDEFAULT ((int)0x80000000)
// The 32-bit forms of the window data hold 32 bits, as on Windows; a pointer
// needs the Ptr forms on 64-bit systems (see SetWindowLongA below).
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_ID (-12)
#define GWLP_HINSTANCE (-6)
#define GWLP_WNDPROC (-4)
#define COLOR_BTNFACE 15
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04

// ---- Error codes that the services report through GetLastError.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_DC_NOT_FOUND 1425L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_INVALID_HANDLE 6L

extern "C" {

// ---- GDI: device contexts, bitmaps, transfers, colours.
PT_SERVICES_EXPORT HDC WINAPI CreateCompatibleDC(HDC reference);
PT_SERVICES_EXPORT BOOL WINAPI DeleteDC(HDC dc);
PT_SERVICES_EXPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
PT_SERVICES_EXPORT HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
PT_SERVICES_EXPORT HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
PT_SERVICES_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ object);
PT_SERVICES_EXPORT BOOL WINAPI BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX,
                                      int sourceY, DWORD rop);
PT_SERVICES_EXPORT COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
PT_SERVICES_EXPORT COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
PT_SERVICES_EXPORT int WINAPI SetBkMode(HDC dc, int mode);
PT_SERVICES_EXPORT int WINAPI GetDeviceCaps(HDC dc, int index);
PT_SERVICES_EXPORT HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
PT_SERVICES_EXPORT UINT WINAPI RealizePalette(HDC dc);

// ---- GDI: text.
PT_SERVICES_EXPORT HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                                            DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                                            DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                                            DWORD pitchAndFamily, LPCSTR faceName);
PT_SERVICES_EXPORT BOOL WINAPI GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size);
PT_SERVICES_EXPORT BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);

// ---- USER: resources.
// `instance` is the module's resource table (platform/ResourceTable.h).
PT_SERVICES_EXPORT HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name);

// ---- USER: window classes and windows.
PT_SERVICES_EXPORT ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
PT_SERVICES_EXPORT BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
PT_SERVICES_EXPORT HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                               int y, int width, int height, HWND parent, HMENU menu,
                                               HINSTANCE instance, LPVOID createParameter);
PT_SERVICES_EXPORT BOOL WINAPI DestroyWindow(HWND window);
PT_SERVICES_EXPORT BOOL WINAPI IsWindow(HWND window);
PT_SERVICES_EXPORT HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point);
// The 32-bit forms store and answer 32 bits, as on Windows: a pointer stored
// with SetWindowLongA is cut to its low 32 bits on a 64-bit system. Code that
// keeps a pointer uses SetWindowLongPtrA/GetWindowLongPtrA (on 32-bit Windows
// the system headers map those onto the 32-bit forms).
PT_SERVICES_EXPORT LONG WINAPI SetWindowLongA(HWND window, int index, LONG value);
PT_SERVICES_EXPORT LONG WINAPI GetWindowLongA(HWND window, int index);
PT_SERVICES_EXPORT LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
PT_SERVICES_EXPORT LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
PT_SERVICES_EXPORT LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM first, LPARAM second);
// A message sent from a thread other than the window's waits until the
// window's thread takes it (in PeekMessageA, or while it waits in a send of
// its own), as on Windows; the procedure always runs on the window's thread.
PT_SERVICES_EXPORT LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM first, LPARAM second);
PT_SERVICES_EXPORT BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM first, LPARAM second);
// Runs the messages sent to the calling thread's windows by other threads,
// reads the display's events into the windows' queues, and then answers the
// first message posted to a window of the calling thread (`window` null: any).
// The message range is not supported: `first` and `last` must be 0.
PT_SERVICES_EXPORT BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
PT_SERVICES_EXPORT LRESULT WINAPI DispatchMessageA(const MSG* message);
PT_SERVICES_EXPORT HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
PT_SERVICES_EXPORT BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
PT_SERVICES_EXPORT HDC WINAPI GetDC(HWND window);
PT_SERVICES_EXPORT int WINAPI ReleaseDC(HWND window, HDC dc);
PT_SERVICES_EXPORT HBRUSH WINAPI GetSysColorBrush(int index);

// ---- USER: pointer and errors.
PT_SERVICES_EXPORT SHORT WINAPI GetAsyncKeyState(int key);
PT_SERVICES_EXPORT BOOL WINAPI GetCursorPos(LPPOINT point);
PT_SERVICES_EXPORT DWORD WINAPI GetLastError(void);
PT_SERVICES_EXPORT void WINAPI SetLastError(DWORD error);

// ---- COMCTL32.
PT_SERVICES_EXPORT void WINAPI InitCommonControls(void);

}  // extern "C"

#endif

// The window layer's host-side functions, for a host of ours that loads the
// plug-in library: the layer is linked into the library and none of its names
// leave it (the library exports only `main` and `VSTPluginMain`), so the
// library hands out this table instead, through a private dispatcher request:
//
//     auto* services = reinterpret_cast<const PtHostServices*>(
//         dispatcher(effect, kHostServicesRequest, kHostServicesKey, kHostServicesVersion, nullptr, 0.0f));
//
// The answer is null for any other index or value, and from a library without
// the layer (Windows). The functions act on the library's own copy of the
// layer, the one its editor paints into; they are those of platform/TestHooks.h
// and platform/WindowServices.h of the same names. Not available on Windows.
#pragma once

#include "platform/TestHooks.h"

#if !defined(_WIN32)

#include <cstdint>

// A four-character opcode far from the interface's own, and a key in the
// index, so that no host's request reaches the table by chance.
constexpr std::int32_t kHostServicesRequest = 0x50744853;  // 'PtHS'
constexpr std::int32_t kHostServicesKey = 0x5461626C;      // 'Tabl'
// Raised whenever a field is added, removed or changes meaning.
constexpr std::int32_t kHostServicesVersion = 1;

struct PtHostServices {
    std::uint32_t size;  // sizeof(PtHostServices) of the answering layer
    std::int32_t version;

    // Windows.
    HWND (*createHostWindow)(int x, int y, int width, int height);
    BOOL (*destroyWindow)(HWND window);
    BOOL (*isWindow)(HWND window);
    HWND (*childWindowFromPoint)(HWND parent, POINT point);
    void (*paintWindow)(HWND window);

    // The pointer.
    void (*setPointer)(PtPointerState state);
    void (*queuePointer)(const PtPointerState* states, int count);
    int (*pointerOverran)(void);
    LRESULT (*pressLeft)(HWND window, int x, int y);
    POINT (*clientToScreen)(HWND window, int x, int y);

    // Pixels and pictures.
    COLORREF (*windowPixel)(HWND window, int x, int y);
    int (*saveWindowPng)(HWND window, const char* path);

    // Counts of what is alive, and starting again.
    int (*liveGdiObjects)(void);
    int (*liveDeviceContexts)(void);
    int (*liveWindows)(void);
    int (*registeredClasses)(void);
    void (*resetServices)(void);
};

// The table of this copy of the layer.
const PtHostServices* ptHostServices();

#endif

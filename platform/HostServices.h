// The window layer's host-side functions, for a host of ours that loads the
// plug-in library (the tool's `screenshot` and `demo`): the layer is linked
// into the library and none of its names leave it (the library exports only
// `main` and `VSTPluginMain`), so the library hands out this table instead,
// through a private dispatcher request:
//
//     auto* services = reinterpret_cast<const PtHostServices*>(
//         dispatcher(effect, kHostServicesRequest, kHostServicesKey, kHostServicesVersion, nullptr, 0.0f));
//
// The answer is null for any other index or value, and from a library without
// the layer (Windows). The functions act on the library's own copy of the
// layer, the one its editor paints into; they are those of
// platform/HostWindow.h and platform/WindowServices.h of the same names. What
// only tests need (a scripted pointer, pixels, counts) is not here but in
// platform/testing/. Not available on Windows.
#pragma once

#include "platform/HostWindow.h"

#if !defined(_WIN32)

#include <cstdint>

// A four-character opcode far from the interface's own, and a key in the
// index, so that no host's request reaches the table by chance.
constexpr std::int32_t kHostServicesRequest = 0x50744853;  // 'PtHS'
constexpr std::int32_t kHostServicesKey = 0x5461626C;      // 'Tabl'
// Raised whenever a field is added, removed or changes meaning.
constexpr std::int32_t kHostServicesVersion = 2;

struct PtHostServices {
    std::uint32_t size;  // sizeof(PtHostServices) of the answering layer
    std::int32_t version;

    // Windows.
    HWND (*createHostWindow)(int x, int y, int width, int height);
    BOOL (*destroyWindow)(HWND window);
    BOOL (*isWindow)(HWND window);
    HWND (*childWindowFromPoint)(HWND parent, POINT point);
    void (*paintWindow)(HWND window);

    // A press, and the picture.
    LRESULT (*pressLeft)(HWND window, int x, int y);
    int (*saveWindowPng)(HWND window, const char* path);
};

// The table of this copy of the layer.
const PtHostServices* ptHostServices();

#endif
